#!/usr/bin/python3
"""Runs a real FTP server (pyftpdlib) on 127.0.0.1 for the tests.

Prints "PORT <n>" on stdout once it listens, then serves until killed.
Options: --root DIR (required), --user, --password, --port (0 = a free one),
--perm (pyftpdlib permission letters), --disable CMD[,CMD...] (commands the
server must not know, e.g. FEAT, MFMT or MLSD,MLST), --refuse-cwd NAME (CWD
into a folder of that name is answered 550), --refuse-pwd (PWD is answered 550),
--listen ADDR[,ADDR...] (loopback addresses to listen on, all on one port; default
127.0.0.1, e.g. 127.0.0.1,127.0.0.2,::1), --facts FACT[,FACT...] (the MLST facts it
offers, e.g. type,size,modify without "unique") and --facts-on FACT[,...] (those of
them switched on before a client's OPTS MLST).
"""
import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="tester")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--perm", default="elradfmwMT")
    parser.add_argument("--disable", default="")
    parser.add_argument("--refuse-cwd", default="")
    parser.add_argument("--refuse-pwd", action="store_true")
    parser.add_argument("--listen", default="127.0.0.1")
    parser.add_argument("--facts", default="")
    parser.add_argument("--facts-on", default="")
    args = parser.parse_args()
    addresses = [a.strip() for a in args.listen.split(",") if a.strip()]
    for address in addresses:
        if not (address.startswith("127.") or address == "::1"):
            parser.error("only loopback addresses: " + address)
    offered = [f.strip() for f in args.facts.split(",") if f.strip()]
    switched_on = [f.strip() for f in args.facts_on.split(",") if f.strip()]

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm=args.perm)

    class Handler(FTPHandler):
        def __init__(self, *a, **k):
            FTPHandler.__init__(self, *a, **k)
            if offered:
                self._available_facts = [f for f in self._available_facts if f in offered]
                self._current_facts = [f for f in self._current_facts if f in offered]
            if switched_on:
                self._current_facts = [f for f in self._available_facts if f in switched_on]

        def ftp_CWD(self, path):
            if args.refuse_cwd and os.path.basename(path.rstrip("/")) == args.refuse_cwd:
                self.respond("550 Permission denied.")
                return None
            return FTPHandler.ftp_CWD(self, path)

        def ftp_PWD(self, line):
            if args.refuse_pwd:
                self.respond("550 Permission denied.")
                return None
            return FTPHandler.ftp_PWD(self, line)

    Handler.authorizer = authorizer
    Handler.passive_ports = None
    Handler.permit_foreign_addresses = False
    Handler.use_gmt_times = True
    Handler.timeout = 120
    Handler.auth_failed_timeout = 0
    disabled = {name.strip().upper() for name in args.disable.split(",") if name.strip()}
    if disabled:
        Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in disabled}

    server = FTPServer((addresses[0], args.port), Handler)
    server.max_cons = 64
    port = server.socket.getsockname()[1]
    # The other addresses share the first one's loop and port.
    others = [FTPServer((address, port), Handler) for address in addresses[1:]]
    for other in others:
        other.max_cons = 64
    print("PORT %d" % port, flush=True)
    try:
        server.serve_forever(handle_exit=True)
    finally:
        server.close_all()
    return 0


if __name__ == "__main__":
    sys.exit(main())
