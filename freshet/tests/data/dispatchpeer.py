#!/usr/bin/env python3
"""A dispatch service for the updater tests: SOAP 1.1 over HTTP on a free loopback port.

  dispatchpeer.py LOG SCRIPT     prints its port, then serves until ended

Every call is appended to LOG as one JSON line {"action", "op", "args"}. SCRIPT (JSON, read at
each call, so a test can change it) gives the answers:
  "Echo": text to answer (default: the text sent back)
  "CanLogIn": true/false, or a list answered in order (its last value stays)
  "LogIn": {"result": bool, "uId": text, "errorCode": text}
  "GetUpdateHost": text
  "delay": {op: seconds}   answer that call late
  "fault": [op, ...]       answer that call with a SOAP fault
"""
import http.server
import json
import sys
import threading
import time
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

SOAP = "http://schemas.xmlsoap.org/soap/envelope/"
counters = {}
lock = threading.Lock()


def local(tag):
    return tag.rsplit("}", 1)[-1]


def answer_for(script, op, args):
    if op == "Echo":
        return {"EchoResult": script.get("Echo", args.get("text", ""))}
    if op == "CanLogIn":
        value = script.get("CanLogIn", True)
        if isinstance(value, list):
            with lock:
                n = counters.get(op, 0)
                counters[op] = n + 1
            value = value[min(n, len(value) - 1)]
        return {"CanLogInResult": "true" if value else "false"}
    if op == "LogIn":
        login = script.get("LogIn", {"result": True, "uId": "U-1", "errorCode": ""})
        return {"LogInResult": "true" if login.get("result") else "false",
                "uId": login.get("uId", ""), "errorCode": login.get("errorCode", "")}
    if op == "GetUpdateHost":
        return {"GetUpdateHostResult": script.get("GetUpdateHost", "")}
    return {}


def make_handler(log, script_path):
    class Peer(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            action = self.headers.get("SOAPAction", "").strip('"')
            try:
                envelope = ET.fromstring(body)
                call = next(iter(envelope.find("{%s}Body" % SOAP)))
                op = local(call.tag)
                ns = call.tag[1:].split("}", 1)[0] if call.tag.startswith("{") else ""
                args = {local(c.tag): (c.text or "") for c in call}
            except Exception:
                self.send_error(400)
                return
            with open(log, "a", encoding="utf-8") as f:
                f.write(json.dumps({"action": action, "op": op, "args": args}, ensure_ascii=False) + "\n")
            try:
                with open(script_path, encoding="utf-8") as f:
                    script = json.load(f)
            except Exception:
                script = {}
            time.sleep(script.get("delay", {}).get(op, 0))
            if op in script.get("fault", []):
                code = 500
                inner = "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>refused</faultstring></soap:Fault>"
            else:
                code = 200
                values = answer_for(script, op, args)
                inner = '<%sResponse xmlns="%s">%s</%sResponse>' % (
                    op, escape(ns), "".join("<%s>%s</%s>" % (k, escape(v), k) for k, v in values.items()), op)
            data = ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s"><soap:Body>%s'
                    '</soap:Body></soap:Envelope>' % (SOAP, inner)).encode("utf-8")
            self.send_response(code)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, *args):
            pass
    return Peer


if __name__ == "__main__":
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(sys.argv[1], sys.argv[2]))
    print(server.server_address[1], flush=True)
    server.serve_forever()
