"""The update checker, with real servers on this machine."""

import gzip
import os
import pathlib
import shutil
import ssl
import subprocess
import tempfile
import unittest

import runner
from local_server import LocalServer, send

CHECK = os.environ["TARVEL_UPDATE_CHECK"]
NAMESPACE = "http://www.andymatuschak.org/xml-namespaces/sparkle"


def feed(*versions, padding=0):
    items = "".join(f'<item><enclosure sparkle:version="{v}"/></item>' for v in versions)
    return f'<rss xmlns:sparkle="{NAMESPACE}"><channel>{items}<!--{"x" * padding}--></channel></rss>'.encode()


class Server(LocalServer):
    """Each path has its own answer. Records the requests."""

    def __init__(self, tls=None):
        self.requests = []
        self.next = None
        super().__init__(tls)

    def answer(self, request):
        self.requests.append((request.path, dict(request.headers)))
        body, status, headers = feed("2.0"), 200, {}
        path = request.path
        if path.startswith("/redirect/"):
            left = int(path.rpartition("/")[2])
            headers["Location"] = f"/redirect/{left - 1}" if left else "/feed"
            body, status = b"", 302
        elif path == "/to-file":
            body, status, headers = b"", 302, {"Location": "file:///etc/passwd"}
        elif path == "/to-plain":
            body, status, headers = b"", 302, {"Location": "http://192.0.2.1/feed"}
        elif path == "/to-plain-loopback":
            body, status, headers = b"", 302, {"Location": f"http://127.0.0.1:{self.next.port}/feed"}
        elif path == "/to-encrypted":
            body, status, headers = b"", 302, {"Location": f"https://localhost:{self.next.port}/feed"}
        elif path == "/to-secret":
            body, status, headers = b"", 302, {"Location": f"http://user:secret@127.0.0.1:{self.port}/feed"}
        elif path == "/to-steering":
            body, status, headers = b"", 302, {"Location": "http://192.0.2.1/\x9b2J\x7f\x1b[2J"}
        elif path == "/steering":
            body = feed("9.0&#x9b;2J")
        elif path == "/short":
            body = feed().replace(b"<!--", b'<item><enclosure sparkle:shortVersionString="2.0"/></item><!--')
        elif path == "/missing":
            body, status = b"", 404
        elif path == "/empty":
            body = b""
        elif path == "/html":
            body = b"<html><body>2.0</body></html>"
        elif path == "/large":
            body = feed("2.0", padding=1024 * 1024)
        elif path == "/almost-large":
            body = feed("2.0", padding=1024 * 1024 - 1000)
        elif path == "/bomb":
            body, headers = gzip.compress(feed("2.0", padding=50_000_000)), {"Content-Encoding": "gzip"}
        elif path == "/packed":
            body, headers = gzip.compress(feed("2.0")), {"Content-Encoding": "gzip"}
        elif path == "/doctype":
            body = b"<!DOCTYPE rss>" + feed("2.0")
        elif path == "/many":
            body = feed("0.9", "3.0", "2.0")
        send(request, body, status, {**headers, "Set-Cookie": "a=b"})


class UpdateCheck(unittest.TestCase):
    def setUp(self):
        self.server = Server()
        self.addCleanup(self.server.close)

    def check(self, path, current="1.0", *more, address=None, environment=None):
        address = address or f"http://127.0.0.1:{self.server.port}{path}"
        environment = {"PATH": os.environ["PATH"], "HOME": "/nonexistent", **(environment or {"no_proxy": "*"})}
        result = subprocess.run([CHECK, "--feed", address, "--current", current, *more], capture_output=True,
                                check=False, timeout=120, env=environment)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def encrypted_server(self):
        """A TLS server for localhost, and the environment that trusts its certificate."""
        folder = tempfile.mkdtemp(prefix="tarvel-update-")
        self.addCleanup(shutil.rmtree, folder)
        key, certificate = pathlib.Path(folder, "key"), pathlib.Path(folder, "certificate")
        made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                               "-addext", "subjectAltName=DNS:localhost", "-keyout", key, "-out", certificate,
                               "-days", "2"], capture_output=True, check=False)
        self.assertEqual(made.returncode, 0, made.stderr)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(certificate, key)
        server = Server(tls)
        self.addCleanup(server.close)
        return server, {"SSL_CERT_FILE": str(certificate), "no_proxy": "*"}

    def test_a_newer_version_is_printed(self):
        self.assertEqual(self.check("/feed"), (0, "2.0\n", ""))
        self.assertEqual(self.check("/many"), (0, "3.0\n", ""))
        self.assertEqual(self.check("/packed"), (0, "2.0\n", ""))

    def test_the_same_an_older_and_a_skipped_version_are_not_updates(self):
        self.assertEqual(self.check("/feed", "2.0"), (1, "", ""))
        self.assertEqual(self.check("/feed", "10"), (1, "", ""))
        self.assertEqual(self.check("/feed", "1.0", "--skipped", "2.0"), (1, "", ""))

    def test_five_redirections_are_followed_and_no_more(self):
        self.assertEqual(self.check("/redirect/4"), (0, "2.0\n", ""))
        self.assertEqual(self.check("/redirect/5")[0], 2)
        self.assertEqual(len([r for r in self.server.requests if r[0].startswith("/redirect")]), 5 + 6)

    def test_redirections_to_other_schemes_are_refused(self):
        for path in ("/to-file", "/to-plain"):
            with self.subTest(path=path):
                status, output, errors = self.check(path)
                self.assertEqual((status, output), (2, ""))
                self.assertIn("The address is n", errors)

    def test_anything_but_a_feed_is_an_error(self):
        for path in ("/missing", "/empty", "/html", "/doctype"):
            with self.subTest(path=path):
                status, output, errors = self.check(path)
                self.assertEqual((status, output), (2, ""), path)
                self.assertTrue(errors.startswith("tarvel-update-check: "), path)

    def test_a_megabyte_is_the_limit_also_after_decompression(self):
        self.assertEqual(self.check("/almost-large")[0], 0)
        self.assertEqual(self.check("/large"), (2, "", "tarvel-update-check: The feed is too large.\n"))
        self.assertEqual(self.check("/bomb"), (2, "", "tarvel-update-check: The feed is too large.\n"))

    def test_it_sends_its_name_and_keeps_no_cookie(self):
        self.check("/redirect/1")
        for _, headers in self.server.requests:
            self.assertRegex(headers["User-Agent"], r"^tarvel-update-check/\d")
            self.assertNotIn("Cookie", headers)
            self.assertNotIn("Authorization", headers)

    def test_no_server_is_an_error(self):
        self.server.close()
        self.assertEqual(self.check("/feed")[0], 2)

    def test_a_server_without_a_trusted_certificate_is_refused(self):
        server, trust = self.encrypted_server()
        for host, environment in (("localhost", None), ("127.0.0.1", trust)):
            with self.subTest(host=host, environment=environment):
                status, output, errors = self.check("", address=f"https://{host}:{server.port}/feed",
                                                    environment=environment)
                self.assertEqual((status, output), (2, ""), host)
                self.assertIn("certificate" if host == "localhost" else "SSL", errors)
        self.assertEqual(server.requests, [])

    def test_an_encrypted_feed_of_a_trusted_server_is_read(self):
        server, trust = self.encrypted_server()
        address = f"https://localhost:{server.port}"
        self.assertEqual(self.check("", address=f"{address}/feed", environment=trust), (0, "2.0\n", ""))
        self.assertEqual(self.check("", address=f"{address}/redirect/3", environment=trust), (0, "2.0\n", ""))
        self.server.next = server
        self.assertEqual(self.check("/to-encrypted", environment=trust), (0, "2.0\n", ""))

    def test_unreadable_certificates_trust_no_server(self):
        server, trust = self.encrypted_server()
        trust["SSL_CERT_FILE"] += ".missing"
        self.assertEqual(self.check("", address=f"https://localhost:{server.port}/feed", environment=trust)[:2], (2, ""))
        self.assertEqual(server.requests, [])

    def test_https_is_never_redirected_to_http(self):
        server, trust = self.encrypted_server()
        server.next = self.server
        status, output, errors = self.check("", address=f"https://localhost:{server.port}/to-plain-loopback",
                                            environment=trust)
        self.assertEqual((status, output), (2, ""))
        self.assertEqual(errors, "tarvel-update-check: An encrypted address leads to one that is not: "
                                 f"http://127.0.0.1:{self.server.port}/feed\n")
        self.assertEqual(len(server.requests), 1)
        self.assertEqual(self.server.requests, [])

    def test_an_address_with_a_password_is_refused_and_not_printed(self):
        fault = (2, "", "tarvel-update-check: The address holds a user's name or password.\n")
        self.assertEqual(self.check("", address=f"http://user:secret@127.0.0.1:{self.server.port}/feed"), fault)
        self.assertEqual(self.server.requests, [])
        self.assertEqual(self.check("/to-secret"), fault)
        self.assertEqual([path for path, _ in self.server.requests], ["/to-secret"])

    def test_no_proxy_is_used_for_this_machine(self):
        proxy = Server()
        self.addCleanup(proxy.close)
        names = ("http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY")
        proxies = {name: f"http://127.0.0.1:{proxy.port}" for name in names}
        server, trust = self.encrypted_server()
        for address in (f"http://127.0.0.1:{self.server.port}/feed", f"http://localhost:{self.server.port}/redirect/1",
                        f"https://localhost:{server.port}/feed"):
            with self.subTest(address=address):
                environment = {"SSL_CERT_FILE": trust["SSL_CERT_FILE"], **proxies}
                self.assertEqual(self.check("", address=address, environment=environment), (0, "2.0\n", ""), address)
        self.assertEqual(proxy.requests, [])

    def test_no_text_of_a_server_controls_the_terminal(self):
        self.assertEqual(self.check("/steering"), (1, "", ""))
        status, output, errors = self.check("/to-steering")
        self.assertEqual((status, output), (2, ""))
        self.assertRegex(errors, r"\Atarvel-update-check: [ -~]+\n\Z")

    def test_a_short_version_is_compared_with_the_short_one(self):
        self.assertEqual(self.check("/short", "150", "--current-short", "1.9"), (0, "2.0\n", ""))
        self.assertEqual(self.check("/short", "1", "--current-short", "2.0"), (1, "", ""))
        self.assertEqual(self.check("/short", "1.0"), (0, "2.0\n", ""))
        self.assertEqual(self.check("/feed", "1.0", "--current-short", "3.0"), (0, "2.0\n", ""))

    def test_an_empty_version_is_a_usage_error(self):
        for arguments in (["--current", ""], ["--current="]):
            with self.subTest(arguments=arguments):
                result = subprocess.run([CHECK, "--feed", f"http://127.0.0.1:{self.server.port}/feed", *arguments],
                                        capture_output=True, check=False)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertIn(b"--current", result.stderr)
        self.assertEqual(self.server.requests, [])

    def test_a_usage_error_is_an_error_and_help_is_not(self):
        self.assertEqual(subprocess.run([CHECK], capture_output=True, check=False).returncode, 2)
        help_text = subprocess.run([CHECK, "--help"], capture_output=True, check=False)
        self.assertEqual(help_text.returncode, 0)
        self.assertIn(b"Exit status: 0", help_text.stdout)
        self.assertEqual(subprocess.run([CHECK, "--version"], capture_output=True, check=False).returncode, 0)


if __name__ == "__main__":
    runner.main()
