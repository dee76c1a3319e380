"""Loopback SMTP server that stops answering, for the time-out tests (plain python3, no modules beyond the
standard library).

--mode silent: accepts the connection and never writes a byte, not even the greeting.
--mode after-data: a normal conversation (any AUTH PLAIN login is accepted) up to the end of the message data,
then no reply to it.
Prints "READY <port>" once it accepts connections, then runs until its standard input closes; connections stay
open until then.
"""

import argparse
import socket
import sys
import threading


def conversation(conn, mode):
    if mode == "silent":
        return
    f = conn.makefile("rb")

    def reply(text):
        conn.sendall(text.encode() + b"\r\n")

    reply("220 mudo.test ESMTP")
    for raw in f:
        line = raw.rstrip(b"\r\n").decode("utf-8", "replace")
        verb = line.split(" ", 1)[0].upper()
        if verb in ("EHLO", "HELO"):
            reply("250-mudo.test")
            reply("250 AUTH PLAIN")
        elif verb == "AUTH":
            if line.upper() == "AUTH PLAIN":
                reply("334 ")
                f.readline()
            reply("235 2.7.0 Authentication successful")
        elif verb == "DATA":
            reply("354 End data with <CR><LF>.<CR><LF>")
            for data in f:
                if data == b".\r\n":
                    return  # the message is in; its reply never comes
        elif verb == "QUIT":
            reply("221 Bye")
            return
        else:
            reply("250 OK")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", choices=("silent", "after-data"), required=True)
    args = ap.parse_args()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    open_connections = []

    def serve():
        while True:
            conn, _ = server.accept()
            open_connections.append(conn)
            threading.Thread(target=conversation, args=(conn, args.mode), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
    print("READY %d" % server.getsockname()[1], flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
