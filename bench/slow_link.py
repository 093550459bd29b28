#!/usr/bin/env python3
"""The show over a slow link, timed by its caller on loopback.

Runs `bbs-ad --telnet` (with --baud N when N is not 0) on one end of a loopback TCP connection
and calls it from the other, answering no telnet option. The caller reads everything at once,
or, with `relay`, at 2400 bps through a 4 KiB receive buffer in segments of 536 bytes (a
telnet-to-modem bridge that buffers little). It presses Enter when the prompt appears and a key
when the credits do, and prints when each came, when the call closed, the bytes it took, and
how far the bytes ever ran ahead of the rate (one write's slice of 20 ms is allowed).

    bench/slow_link.py BINARY ART_DIR BAUD [relay]
"""
import socket
import subprocess
import sys
import time

PROMPT = b"Press [Enter]"
CREDITS = b"014-2288"


def main():
    binary, art, baud = sys.argv[1], sys.argv[2], int(sys.argv[3])
    relay = len(sys.argv) > 4 and sys.argv[4] == "relay"
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    caller = socket.socket()
    if relay:
        caller.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        caller.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, 536)
    caller.connect(server.getsockname())
    connection, _ = server.accept()
    arguments = [binary, "--telnet"] + (["--baud", str(baud)] if baud else [])
    start = time.time()
    show = subprocess.Popen(arguments, stdin=connection, stdout=connection, cwd=art)
    connection.close()
    caller.settimeout(0.01)
    data = b""
    prompt = credits = None
    ahead = 0.0
    while True:
        most = 65536
        if relay:
            most = int(240 * (time.time() - start)) - len(data)
            if most <= 0:
                time.sleep(0.01)
                continue
        try:
            received = caller.recv(most)
        except socket.timeout:
            continue
        if not received:
            break
        data += received
        if baud:
            ahead = max(ahead, len(data) - baud / 10 * (time.time() - start))
        if prompt is None and PROMPT in data:
            prompt = time.time() - start
            caller.sendall(b"\r")
        if prompt is not None and credits is None and CREDITS in data[data.find(PROMPT):]:
            credits = time.time() - start
            caller.sendall(b" ")
    end = time.time() - start
    show.wait()
    print(f"baud {baud or '-'}{' relay' if relay else ''}: prompt {prompt:.1f} s, credits "
          f"{credits:.1f} s, closed {end:.1f} s, {len(data)} bytes, at most {ahead:.0f} bytes "
          f"ahead of the rate")


if __name__ == "__main__":
    main()
