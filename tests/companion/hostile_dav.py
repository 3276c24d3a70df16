#!/usr/bin/env python3
"""A small CardDAV server that misbehaves on purpose, for the tests of lup-send sync.

It serves one address book of one card at /book/ (Basic login anna / --password, asked by a 401
first) and, by --mode, plays an attacker or a broken server:
  book                 the book alone
  redirect-same        /start/ answers 307 to /book/ on the same server
  redirect             every request answers 307 to --target (path kept), never asking a login
  redirect-after-login a login is asked first; once given, every request answers 307 to --target
  record               every request is logged and answered 401 (the other host of a redirect)
  drip                 the address book query's answer comes one byte every --interval seconds
  error                every REPORT answers --status (with its usual reason)
  unserved             the query names five cards: Alpha and Gamma it serves; card1 only with a
                       500 propstat for its data, and the multiget answers 500 for it; card3's data
                       is no vCard; card4 has a 404 propstat for its data and the multiget leaves it out
  huge                 the address book query's answer is --mib MiB, chunked: of small cards
                       (--shape cards), of cards each with --pad bytes (60 KB) of an unknown
                       property (--shape padded; at most --cards cards when given), or of one
                       card that large (--shape one-card); with --length it comes with a
                       Content-Length instead
Each request is logged to --log as a JSON line: method, path, whether it carried an Authorization
header and whether that held the password. The first line on stdout is the port. The server
stops by itself after --lifetime seconds.
"""
import argparse
import base64
import json
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CARD = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:alpha\r\nFN:Alpha Example\r\nBDAY:1980-12-24\r\nEND:VCARD\r\n"
BOOK = ('<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav">'
        '<d:response><d:href>/book/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>'
        '<c:addressbook/></d:resourcetype><d:displayname>Book</d:displayname></d:prop>'
        '<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>')
HEAD = '<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav">'
TAIL = '</d:multistatus>'


def card_response(index, name):
    card = CARD.replace("alpha", "card%d" % index).replace("Alpha Example", name)
    return ('<d:response><d:href>/book/card%d.vcf</d:href><d:propstat><d:prop><d:getetag>"%d"</d:getetag>'
            '<c:address-data>%s</c:address-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>'
            '</d:response>' % (index, index, card))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass  # lup-send gave up on the answer, as it should

    def record(self):
        auth = self.headers.get("Authorization", "")
        holds = False
        if auth.startswith("Basic "):
            try:
                holds = base64.b64decode(auth[6:]).decode("utf-8", "replace").endswith(":" + options.password)
            except ValueError:
                pass
        with lock, open(options.log, "a") as log:
            log.write(json.dumps({"server": self.server.server_address[0], "method": self.command,
                                  "path": self.path, "authorization": bool(auth), "password": holds}) + "\n")

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def ask_login(self):
        self.answer(401, b"login", [("WWW-Authenticate", 'Basic realm="book"')])

    def logged_in(self):
        auth = self.headers.get("Authorization", "")
        return auth == "Basic " + base64.b64encode(("anna:" + options.password).encode()).decode()

    def redirect(self):
        self.answer(307, headers=[("Location", options.target + self.path)])

    def handle_one(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        request = self.rfile.read(min(length, 1 << 20))
        self.record()
        mode = options.mode
        if mode == "record":
            return self.ask_login()
        if mode == "redirect":
            return self.redirect()
        if not self.logged_in():
            return self.ask_login()
        if mode == "redirect-after-login":
            return self.redirect()
        if mode == "redirect-same" and self.path.startswith("/start"):
            return self.answer(307, headers=[("Location", "/book/")])
        if self.command == "PROPFIND":
            return self.answer(207, BOOK.encode(), [("Content-Type", "application/xml")])
        if mode == "error" and self.command == "REPORT":
            return self.answer(options.status, b"it broke")
        if mode == "unserved" and self.command == "REPORT":
            return self.unserved(request)
        if self.command != "REPORT" or b"addressbook-query" not in request:
            return self.answer(404)
        if mode == "drip":
            return self.drip((HEAD + card_response(0, "Alpha Example") + TAIL).encode())
        if mode == "huge":
            return self.huge()
        self.answer(207, (HEAD + card_response(0, "Alpha Example") + TAIL).encode(),
                    [("Content-Type", "application/xml")])

    def unserved(self, request):
        if b"addressbook-multiget" in request:
            body = ''
            if b"card1.vcf" in request:
                body += ('<d:response><d:href>/book/card1.vcf</d:href>'
                         '<d:status>HTTP/1.1 500 Internal Server Error</d:status></d:response>')
        else:
            def failing(index, status):
                return ('<d:response><d:href>/book/card%d.vcf</d:href><d:propstat><d:prop><d:getetag>"%d"'
                        '</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat><d:propstat>'
                        '<d:prop><c:address-data/></d:prop><d:status>HTTP/1.1 %s</d:status></d:propstat>'
                        '</d:response>' % (index, index, status))
            body = (card_response(0, "Alpha Example") + failing(1, "500 Internal Server Error") +
                    card_response(2, "Gamma Example") +
                    card_response(3, "x").replace(CARD.replace("alpha", "card3").replace("Alpha Example", "x"),
                                                  "this is no card") +
                    failing(4, "404 Not Found"))
        self.answer(207, (HEAD + body + TAIL).encode(), [("Content-Type", "application/xml")])

    def drip(self, body):
        self.send_response(207)
        self.send_header("Content-Type", "application/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        for i in range(len(body)):
            self.wfile.write(body[i:i + 1])
            self.wfile.flush()
            time.sleep(options.interval)

    def huge(self):
        self.send_response(207)
        self.send_header("Content-Type", "application/xml")
        if options.length:
            self.send_header("Content-Length", str(sum(len(piece) for piece in self.huge_pieces())))
        else:
            self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for piece in self.huge_pieces():
            self.wfile.write(piece if options.length else b"%x\r\n%s\r\n" % (len(piece), piece))
        if not options.length:
            self.wfile.write(b"0\r\n\r\n")

    def huge_pieces(self):
        yield HEAD.encode()
        sent, index, want = 0, 0, options.mib << 20
        if options.shape == "one-card":
            head, tail = card_response(0, "Huge Card").encode().split(b"END:VCARD")
            yield head
            filler = b"NOTE:" + b"x" * 65530 + b"\r\n"
            while sent < want:
                yield filler
                sent += len(filler)
            yield b"END:VCARD" + tail + card_response(1, "Small Card").encode()
        pad = "<d:unknown>" + "p" * options.pad + "</d:unknown>"
        while options.shape == "padded" and sent < want and (not options.cards or index < options.cards):
            block = card_response(index, "Person %d" % index).replace("<d:href>", pad + "<d:href>").encode()
            yield block
            sent += len(block)
            index += 1
        while options.shape == "cards" and sent < want:
            block = "".join(card_response(index + i, "Person %d" % (index + i)) for i in range(200)).encode()
            yield block
            sent += len(block)
            index += 200
        yield TAIL.encode()

    do_GET = do_PROPFIND = do_REPORT = do_PUT = handle_one


parser = argparse.ArgumentParser()
parser.add_argument("--mode", default="book")
parser.add_argument("--host", default="127.0.0.1")
parser.add_argument("--target", default="")
parser.add_argument("--password", default="s3cret-pass")
parser.add_argument("--log", default="/dev/null")
parser.add_argument("--cert", default="")
parser.add_argument("--key", default="")
parser.add_argument("--interval", type=float, default=1.0)
parser.add_argument("--mib", type=int, default=250)
parser.add_argument("--shape", default="cards")
parser.add_argument("--status", type=int, default=500)
parser.add_argument("--length", action="store_true")
parser.add_argument("--pad", type=int, default=60000)
parser.add_argument("--cards", type=int, default=0)
parser.add_argument("--lifetime", type=float, default=120)
options = parser.parse_args()
lock = threading.Lock()

server = ThreadingHTTPServer((options.host, 0), Handler)
server.daemon_threads = True
if options.cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
threading.Timer(options.lifetime, server.shutdown).start()
server.serve_forever()
