#!/usr/bin/env python3
"""Loopback peers for the updater tests.

  testsite.py serve ROOT LOG [FAILFILE]   an update site serving ROOT; prints its port
  testsite.py proxy LOG                   a forwarding HTTP proxy; prints its port
  testsite.py zip OUT NAME=FILE... [link:NAME=TARGET...]
                                          an unencrypted archive with arbitrary entry names

Each request is appended to LOG as "GET <request target>". FAILFILE, when given, holds lines
"<count> <path>": the next <count> requests of that decoded path answer 500. A path whose file is
missing but "<file>.endless" exists gets a body that never ends (no length given), and
"<file>.huge" a body announced as 10 GB that never ends either, both at about 64 MB/s;
"<file>.stall" answers nothing for a minute; "<file>.delay", holding a number of seconds, makes
the file's answer that late.
"""
import http.server
import os
import stat
import sys
import time
import urllib.error
import urllib.parse
import urllib.request
import zipfile


def log_request(path, target):
    with open(path, "a", encoding="utf-8") as f:
        f.write("GET " + target + "\n")


def take_failure(failfile, path):
    if not failfile or not os.path.exists(failfile):
        return False
    with open(failfile, encoding="utf-8") as f:
        lines = [l.rstrip("\n").split(" ", 1) for l in f if l.strip()]
    hit = False
    for item in lines:
        if not hit and item[1] == path and int(item[0]) > 0:
            item[0] = str(int(item[0]) - 1)
            hit = True
    with open(failfile, "w", encoding="utf-8") as f:
        for count, p in lines:
            f.write(count + " " + p + "\n")
    return hit


def make_site_handler(root, log, failfile):
    class Site(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            log_request(log, self.path)
            path = urllib.parse.unquote_plus(urllib.parse.urlsplit(self.path).path).lstrip("/")
            if take_failure(failfile, path):
                self.send_error(500)
                return
            full = os.path.realpath(os.path.join(root, path))
            if not full.startswith(os.path.realpath(root) + os.sep):
                self.send_error(404)
                return
            if not os.path.isfile(full) and os.path.isfile(full + ".stall"):
                time.sleep(60)
                return
            for mark, length in ((".endless", None), (".huge", 10 * 1024 ** 3)):
                if not os.path.isfile(full) and os.path.isfile(full + mark):
                    self.stream_forever(length)
                    return
            if not os.path.isfile(full):
                self.send_error(404)
                return
            if os.path.isfile(full + ".delay"):
                with open(full + ".delay", encoding="utf-8") as f:
                    time.sleep(float(f.read().strip() or "0"))
            with open(full, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def stream_forever(self, length):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            if length is not None:
                self.send_header("Content-Length", str(length))
            self.end_headers()
            block = b"\0" * 65536
            try:
                while True:
                    self.wfile.write(block)
                    # At a pace a network carries. Written as fast as loopback takes it, the
                    # body keeps the client's network thread reading without a pause on a busy
                    # machine, and the client's stop waits behind that read for seconds.
                    time.sleep(0.001)
            except (BrokenPipeError, ConnectionResetError):
                pass

        def log_message(self, *args):
            pass
    return Site


def make_proxy_handler(log):
    direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    class Proxy(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            log_request(log, self.path)
            try:
                with direct.open(self.path, timeout=10) as upstream:
                    body = upstream.read()
                    code = upstream.status
            except urllib.error.HTTPError as e:
                body, code = e.read(), e.code
            except Exception:
                self.send_error(502)
                return
            self.send_response(code)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass
    return Proxy


def run(handler):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


def make_zip(out, entries):
    with zipfile.ZipFile(out, "w") as z:
        for entry in entries:
            if entry.startswith("link:"):
                name, target = entry[5:].split("=", 1)
                info = zipfile.ZipInfo(name)
                info.create_system = 3
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
                z.writestr(info, target)
            else:
                name, source = entry.split("=", 1)
                with open(source, "rb") as f:
                    z.writestr(zipfile.ZipInfo(name), f.read())


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "serve":
        run(make_site_handler(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None))
    elif mode == "proxy":
        run(make_proxy_handler(sys.argv[2]))
    elif mode == "zip":
        make_zip(sys.argv[2], sys.argv[3:])
