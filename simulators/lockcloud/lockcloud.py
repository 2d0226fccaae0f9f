#!/usr/bin/env python3
"""A stand-in for the lock vendor's cloud: the HTTPS service the tt-e3 encoder driver fetches
its hotel configuration from, on this machine, for tests and for trying the encoder by hand.

POST /v3/hotel/getInfo with the form body "clientId=...&clientSecret=...&date=..." (read as
application/x-www-form-urlencoded, as the real service's form parser reads it: "+" is a space,
"%XX" a byte) answers {"hotelInfo": "<configuration as JSON text>"} for the credentials it was
started with and 401 with an error object otherwise. The options make it misbehave the way a real service may.

Its certificate is self-signed and made on first start in --cert-dir (openssl), never shipped:
point the program's HOSTARA_LOCK_CLOUD_CA at <cert-dir>/cert.pem and HOSTARA_LOCK_CLOUD_HOST at
the address it prints.
"""
import argparse
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

INFO_PATH = '/v3/hotel/getInfo'


def make_certificate(cert_dir, host):
    cert = os.path.join(cert_dir, 'cert.pem')
    key = os.path.join(cert_dir, 'key.pem')
    if not (os.path.exists(cert) and os.path.exists(key)):
        os.makedirs(cert_dir, exist_ok=True)
        name = f'IP:{host}' if host.replace('.', '').isdigit() else f'DNS:{host}'
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
                        '-nodes', '-keyout', key, '-out', cert, '-days', '30', '-subj', f'/CN={host}',
                        '-addext', f'subjectAltName={name}'],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def form_fields(body):
    """The form decoded as a standard form parser decodes it; the first of repeated names counts."""
    fields = {}
    for name, value in urllib.parse.parse_qsl(body, keep_blank_values=True):
        fields.setdefault(name, value)
    return fields


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    server_version = 'lockcloud'

    def log_message(self, format, *args):
        pass

    def do_POST(self):
        self.answer()

    def do_GET(self):
        self.answer()

    def answer(self):
        options = self.server.options
        length = int(self.headers.get('Content-Length') or 0)
        body = self.rfile.read(length).decode('utf-8', 'replace')
        self.server.record({'method': self.command, 'path': self.path,
                            'headers': [[name, value] for name, value in self.headers.items()], 'body': body})
        if options.hang_up:
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        time.sleep(options.delay)

        fields = form_fields(body)
        if self.path != INFO_PATH or self.command != 'POST':
            self.send(404, json.dumps({'code': 404, 'message': 'not found'}))
        elif options.status != 200:
            self.send(options.status, json.dumps({'code': options.status, 'message': 'service unavailable'}))
        elif options.not_json:
            self.send(200, '<html><body>maintenance</body></html>', 'text/html')
        elif (fields.get('clientId'), fields.get('clientSecret')) != (options.client_id, options.client_secret):
            self.send(401, json.dumps({'code': 401, 'message': 'invalid clientId or clientSecret'}))
        else:
            # The real service writes its Chinese texts as they are, without "\\u" escapes.
            raw = options.raw_text
            info = json.dumps({'hotelId': options.hotel_id, 'hotelName': options.hotel_name,
                               'issuedAt': fields.get('date', '')}, ensure_ascii=not raw)
            answer = json.dumps({'code': 0, 'hotelInfo': info}, ensure_ascii=not raw)
            if options.body_size is not None:
                answer = padded(answer, options.body_size)
            self.send(200, answer)

    def send(self, status, text, content_type='application/json'):
        data = text.encode('utf-8')
        self.send_response(status)
        self.send_header('Content-Type', content_type)
        self.send_header('Content-Length', str(len(data)))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True


def padded(answer, size):
    """The answer with a "padding" member that makes it exactly size bytes long, where it fits."""
    head = answer[:-1] + ', "padding": "'
    tail = '"}'
    return head + 'x' * max(0, size - len(head.encode()) - len(tail)) + tail


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, options, context):
        super().__init__((options.host, options.port), Handler)
        self.options = options
        self.context = context
        self.journal_lock = threading.Lock()

    def get_request(self):
        # The handshake runs in the request's own thread, so a slow client holds up no other.
        sock, address = self.socket.accept()
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if not isinstance(error, (ssl.SSLError, ConnectionError, OSError)):
            super().handle_error(request, client_address)

    def record(self, entry):
        if self.options.journal:
            with self.journal_lock, open(self.options.journal, 'a', encoding='utf-8') as journal:
                journal.write(json.dumps(entry, ensure_ascii=False) + '\n')


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--host', default='127.0.0.1', help='address to listen on and to name in the certificate')
    parser.add_argument('--port', type=int, default=8443, help='0 picks a free port')
    parser.add_argument('--cert-dir', required=True, help='where cert.pem and key.pem are, or are made')
    parser.add_argument('--client-id', default='demo-client')
    parser.add_argument('--client-secret', default='demo-secret')
    parser.add_argument('--hotel-id', default='H20001')
    parser.add_argument('--hotel-name', default='演示酒店')
    parser.add_argument('--journal', help='file that receives one JSON line per request')
    parser.add_argument('--delay', type=float, default=0, help='seconds to wait before answering')
    parser.add_argument('--status', type=int, default=200, help='answer every request with this status')
    parser.add_argument('--body-size', type=int, help='pad a good answer to exactly this many bytes')
    parser.add_argument('--raw-text', action='store_true',
                        help='write the hotel name in hotelInfo as raw UTF-8 text, not as \\u escapes')
    parser.add_argument('--not-json', action='store_true', help='answer with a text that is not JSON')
    parser.add_argument('--hang-up', action='store_true', help='close the connection instead of answering')
    options = parser.parse_args()

    cert, key = make_certificate(options.cert_dir, options.host)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = Server(options, context)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(f'lockcloud: listening on {options.host}:{server.server_address[1]}', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
