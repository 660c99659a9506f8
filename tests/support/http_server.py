#!/usr/bin/env python3
"""A small HTTP server for Lumaret's tests; Python's standard library only.

    http_server.py FOLDER [--log FILE] [--host ADDRESS]

Binds ADDRESS (default 127.0.0.1; Linux routes all of 127.0.0.0/8 on the loopback) on a free port it picks itself, prints that port alone on its first line of
standard output (flushed), then serves until it is killed. Every request is logged on standard
error (and appended to FILE with --log) as "METHOD PATH User-Agent: AGENT".

Routes (GET):
  /<file>                  a file of FOLDER (path percent-decoded; nothing outside FOLDER), with a
                           "Content-Type" guessed from its name (application/octet-stream if none)
  /type/<t>/<s>/<file>     the file with the exact content type "<t>/<s>", percent-decoded, so
                           /type/text/html%3B%20charset%3Dutf-8/page.html sends
                           "text/html; charset=utf-8"
  /header/<name>/<t>/<s>   a small HTML page whose content type is sent under the header name
                           <name> exactly as written (e.g. "content-type", "Content-type")
  /lowercase-header        a small HTML page sent with "content-type: text/html"
  /redirect[?to=PATH][&code=N]  N (default 302) to PATH (default /ua)
  /loop                    302 to itself, for ever
  /status/<n>              status <n> with a short text/html body
  /chunked                 an HTML page in three chunks (Transfer-Encoding: chunked)
  /ua                      the User-Agent it saw, as text/plain
  /slow[/<seconds>]        sleeps (default 60 s), then answers like /ua
  /bytes/<n>[?type=T]      n bytes, byte i being i % 256, as T (default application/octet-stream)
  /lf-headers              a page whose header lines end in LF alone
  /no-content-type         a page without a Content-Type header
  /endless                 an HTML page without Content-Length that never ends (until the client
                           goes away)
  /cut/<declared>/<sent>   Content-Length <declared>, then only <sent> bytes, and the connection
                           closed
  /repeat/<n>?text=T[&type=TYPE]  n bytes made of T (percent-decoded) over and over, as TYPE
                           (default text/plain)
  /headers                 the User-Agent, Accept-Language and Cookie fields it saw, one
                           "Name: value" line each ("-" for one that did not come), as text/plain
  /set-cookie/<name>       a small HTML page that sets the cookie name=COOKIE_VALUE for the whole
                           host
  /answer/<n>/<file>[?retry=V]  the file of FOLDER as text/html with status <n>, and the header
                           "Retry-After: V" when asked
  /echo[...]               the request's path and query as it came, as text/plain
  /basic/<user>/<password>[/...]  401 asking for Basic authentication, unless the request
                           carries exactly that name and password (percent-decoded): then a small
                           HTML page "<p>signed in as USER</p>"
"""

import base64
import http.server
import mimetypes
import os
import socketserver
import sys
import time
import urllib.parse

CHUNKED_PARTS = [b"<html><body>", b"<p>chunked body</p>", b"</body></html>"]
SMALL_PAGE = b"<html><body><p>small page</p></body></html>"
COOKIE_VALUE = "tasty-biscuit"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    log_path = None

    def log_message(self, fmt, *args):  # the request log is our own, below
        pass

    def note_request(self):
        line = "%s %s User-Agent: %s" % (self.command, self.path, self.headers.get("User-Agent", ""))
        if not self.log_path:
            sys.stderr.write(line + "\n")
            sys.stderr.flush()
        else:
            with open(self.log_path, "a", encoding="utf-8", errors="replace") as log:
                log.write(line + "\n")

    def answer(self, status, content_type, body, header_name="Content-Type", extra=()):
        self.send_response_only(status)
        if content_type is not None:
            self.send_header(header_name, content_type)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def serve_file(self, relative, content_type=None):
        root = os.path.realpath(self.root)
        path = os.path.realpath(os.path.join(root, relative.lstrip("/")))
        if os.path.commonpath([root, path]) != root or not os.path.isfile(path):
            self.answer(404, "text/html", b"<html><body>not found</body></html>")
            return
        with open(path, "rb") as f:
            body = f.read()
        if content_type is None:
            content_type = mimetypes.guess_type(path)[0] or "application/octet-stream"
        self.answer(200, content_type, body)

    def do_GET(self):
        self.note_request()
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = url.path.split("/")[1:]
        agent = self.headers.get("User-Agent", "").encode("latin-1", "replace")
        head = parts[0] if parts else ""

        if head == "basic" and len(parts) >= 3:
            user, password = urllib.parse.unquote(parts[1]), urllib.parse.unquote(parts[2])
            expected = "Basic " + base64.b64encode((user + ":" + password).encode("latin-1")).decode()
            if self.headers.get("Authorization", "") == expected:
                self.answer(200, "text/html", b"<p>signed in as %s</p>" % user.encode("latin-1"))
            else:
                self.answer(401, "text/html", b"<p>who are you</p>",
                            extra=[("WWW-Authenticate", 'Basic realm="lumaret"')])
        elif head == "headers":
            seen = "".join("%s: %s\n" % (name, self.headers.get(name, "-"))
                           for name in ("User-Agent", "Accept-Language", "Cookie"))
            self.answer(200, "text/plain", seen.encode("latin-1", "replace"))
        elif head == "set-cookie" and len(parts) >= 2:
            self.answer(200, "text/html", b"<p>cookie set</p>",
                        extra=[("Set-Cookie", "%s=%s; Path=/" % (parts[1], COOKIE_VALUE))])
        elif head == "answer" and len(parts) >= 3 and parts[1].isdigit():
            path = os.path.realpath(os.path.join(self.root, urllib.parse.unquote(parts[2])))
            with open(path, "rb") as f:
                body = f.read()
            extra = [("Retry-After", query["retry"][0])] if "retry" in query else []
            self.answer(int(parts[1]), "text/html", body, extra=extra)
        elif head == "echo":
            self.answer(200, "text/plain", self.path.encode("latin-1", "replace"))
        elif head == "type" and len(parts) >= 4:
            mime = urllib.parse.unquote(parts[1] + "/" + parts[2])
            self.serve_file(urllib.parse.unquote("/".join(parts[3:])), mime)
        elif head == "header" and len(parts) >= 4:
            self.answer(200, urllib.parse.unquote(parts[2] + "/" + parts[3]), SMALL_PAGE,
                        header_name=urllib.parse.unquote(parts[1]))
        elif head == "lowercase-header":
            self.answer(200, "text/html", SMALL_PAGE, header_name="content-type")
        elif head == "redirect":
            target = query.get("to", ["/ua"])[0]
            code = int(query.get("code", ["302"])[0])
            self.answer(code, "text/html", b"<a>moved</a>", extra=[("Location", target)])
        elif head == "loop":
            self.answer(302, "text/html", b"<a>moved</a>", extra=[("Location", "/loop")])
        elif head == "status" and len(parts) >= 2 and parts[1].isdigit():
            code = int(parts[1])
            self.answer(code, "text/html", b"<html><body>status %d</body></html>" % code)
        elif head == "chunked":
            self.send_response_only(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            for part in CHUNKED_PARTS:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
        elif head == "ua":
            self.answer(200, "text/plain", agent)
        elif head == "slow":
            time.sleep(float(parts[1]) if len(parts) >= 2 and parts[1] else 60.0)
            self.answer(200, "text/plain", agent)
        elif head == "bytes" and len(parts) >= 2 and parts[1].isdigit():
            count = int(parts[1])
            body = (bytes(range(256)) * (count // 256 + 1))[:count]
            self.answer(200, query.get("type", ["application/octet-stream"])[0], body)
        elif head == "lf-headers":
            self.wfile.write(b"HTTP/1.1 200 OK\nContent-Type: text/html\nContent-Length: %d\n"
                             b"Connection: close\n\n%s" % (len(SMALL_PAGE), SMALL_PAGE))
        elif head == "no-content-type":
            self.answer(200, None, SMALL_PAGE)
        elif head == "endless":
            self.send_response_only(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Connection", "close")
            self.end_headers()
            block = b"<p>endless</p>\n" * 4096
            try:
                while True:
                    self.wfile.write(block)
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif head == "cut" and len(parts) >= 3 and parts[1].isdigit() and parts[2].isdigit():
            self.send_response_only(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", parts[1])
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write((b"<p>cut short " + b"x" * int(parts[2]))[:int(parts[2])])
            self.wfile.flush()
            self.close_connection = True
        elif head == "repeat" and len(parts) >= 2 and parts[1].isdigit():
            count = int(parts[1])
            text = query.get("text", ["x"])[0].encode("latin-1") or b"x"
            self.send_response_only(200)
            self.send_header("Content-Type", query.get("type", ["text/plain"])[0])
            self.send_header("Content-Length", str(count))
            self.send_header("Connection", "close")
            self.end_headers()
            block = text * max(1, 65536 // len(text))
            try:
                while count > 0:
                    piece = block[:count]
                    self.wfile.write(piece)
                    count -= len(piece)
            except (BrokenPipeError, ConnectionResetError):
                pass
        else:
            self.serve_file(urllib.parse.unquote(url.path))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    args = sys.argv[1:]
    if not args:
        sys.stderr.write(__doc__)
        return 2
    Handler.root = args[0]
    if "--log" in args:
        Handler.log_path = args[args.index("--log") + 1]
    host = args[args.index("--host") + 1] if "--host" in args else "127.0.0.1"
    server = Server((host, 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
