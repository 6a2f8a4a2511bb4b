#include "update_check/address.h"

#include <gmock/gmock.h>

namespace tarvel {
namespace {

using testing::StartsWith;

TEST(FeedAddress, EncryptedAddressesAreFetchedFromWhereverTheyLead) {
  for (const char* address : {"https://example.org/feed", "https://localhost:8443/", "HTTPS://[2001:db8::1]/x@y"}) {
    EXPECT_EQ(examinedAddress(address, false).objection, "") << address;
    EXPECT_EQ(examinedAddress(address, true).objection, "") << address;
    EXPECT_TRUE(examinedAddress(address, false).isEncrypted) << address;
  }
}

TEST(FeedAddress, LoopbackIsLocalhost127AndIpv6) {
  for (const char* address : {"http://localhost/", "http://LocalHost:80/", "http://127.0.0.1:8080/feed",
                              "http://127.255.255.254/", "http://[::1]/", "http://[::1]:8080/"}) {
    EXPECT_EQ(examinedAddress(address, false).objection, "") << address;
    EXPECT_TRUE(examinedAddress(address, false).isLoopback) << address;
  }
  EXPECT_TRUE(examinedAddress("https://127.0.0.1/", false).isLoopback);
}

TEST(FeedAddress, AddressesThatResembleLoopbackAreNot) {
  for (const char* host : {"127.999.0.1", "127.0.0.256", "127.0.0.1.example.org", "127.0.0.1.2", "127..0.1", "127.0.0.",
                           "127.0.0.0x1z", "localhost.example.org", "mylocalhost", "[::2]", "126.255.255.255",
                           "128.0.0.1", "1.127.0.0", "0.0.0.0", "[::127.0.0.1]"}) {
    const std::string address = std::string("http://") + host + "/";
    EXPECT_FALSE(examinedAddress(address, false).isLoopback) << address;
    EXPECT_NE(examinedAddress(address, false).objection, "") << address;
    EXPECT_FALSE(examinedAddress("https" + address.substr(4), false).isLoopback) << address;
  }
  EXPECT_EQ(examinedAddress("http://127.999.0.1/", false).objection,
            "The address is not encrypted: http://127.999.0.1/");
}

TEST(FeedAddress, AnotherSchemeOrNoneIsRefused) {
  for (const char* address : {"ftp://127.0.0.1/", "file:///etc/passwd", "gopher://localhost/", "", "nonsense",
                              "http://", "//localhost/", "localhost"}) {
    EXPECT_THAT(examinedAddress(address, false).objection, StartsWith("The address is neither https nor http: "))
        << address;
  }
}

TEST(FeedAddress, RequiredEncryptionAppliesToLoopbackToo) {
  EXPECT_EQ(examinedAddress("http://127.0.0.1/", true).objection,
            "An encrypted address leads to one that is not: http://127.0.0.1/");
}

TEST(FeedAddress, ANameOrAPasswordIsRefusedAndNeverRepeated) {
  for (const char* address :
       {"https://user:secret@example.org/", "http://user:secret@127.0.0.1/", "http://user@localhost/",
        "http://:secret@localhost/", "ftp://user:secret@localhost/", "user:secret@localhost",
        "other://user:secret@localhost/", "http://user:secret@example.org/"}) {
    for (const bool mustBeEncrypted : {false, true}) {
      const std::string objection = examinedAddress(address, mustBeEncrypted).objection;
      EXPECT_EQ(objection, "The address holds a user's name or password.") << address;
    }
  }
  EXPECT_EQ(examinedAddress("https://example.org/@user:name/feed", false).objection, "");
}

}  // namespace
}  // namespace tarvel
