#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 for the browser version: python's own static
server, with the WebAssembly type that browsers require for streaming.
   web_serve.py DIR PORT"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript', '.hex': 'text/plain',
                      '.md': 'text/markdown; charset=utf-8', '.sf2': 'application/octet-stream'}

    def log_message(self, *args):
        pass


def main():
    folder, port = sys.argv[1], int(sys.argv[2])
    try:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', port), functools.partial(Handler, directory=folder))
    except OSError as e:
        sys.exit(f'web_serve: cannot serve on 127.0.0.1:{port}: {e.strerror} (try another port: --port N)')
    print(f'http://127.0.0.1:{server.server_address[1]}/topiary-run.html', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
