#!/usr/bin/python3
"""A minimal S3 bucket on 127.0.0.1 that answers as some stores do: a listing
whose entries may lack <Size>, and objects sent chunked, without
Content-Length. Serves the files of --folder under --prefix (an entry named in
--no-size has no <Size>; --short sends one byte less than the listing says for
its file), writes its port to --port-file, ends after --lifetime seconds.
Requests are not authenticated."""
import argparse
import os
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--folder", required=True)
parser.add_argument("--prefix", required=True)
parser.add_argument("--port-file", required=True)
parser.add_argument("--no-size", action="append", default=[])
parser.add_argument("--short", action="append", default=[])
parser.add_argument("--lifetime", type=float, default=60.0)
args = parser.parse_args()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def chunked(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for i in range(0, len(body), 7):
            piece = body[i:i + 7]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
        self.wfile.write(b"0\r\n\r\n")

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.lstrip("/").split("/", 1)
        key = urllib.parse.unquote(parts[1]) if len(parts) > 1 else ""
        if not key:
            items = ""
            for name in sorted(os.listdir(args.folder)):
                size = os.path.getsize(os.path.join(args.folder, name))
                size_element = "" if name in args.no_size else f"<Size>{size}</Size>"
                items += f"<Contents><Key>{args.prefix}/{name}</Key>{size_element}</Contents>"
            body = ('<?xml version="1.0" encoding="UTF-8"?><ListBucketResult>'
                    f"{items}<IsTruncated>false</IsTruncated></ListBucketResult>").encode()
            return self.chunked(200, body, "application/xml")
        name = key.rsplit("/", 1)[-1]
        path = os.path.join(args.folder, name)
        if not os.path.isfile(path):
            return self.chunked(404, b"<Error><Code>NoSuchKey</Code></Error>", "application/xml")
        with open(path, "rb") as f:
            body = f.read()
        if name in args.short:
            body = body[:-1]
        self.chunked(200, body, "application/octet-stream")


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(args.port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(args.port_file + ".tmp", args.port_file)
threading.Timer(args.lifetime, server.shutdown).start()
server.serve_forever()
