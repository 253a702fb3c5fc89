#!/usr/bin/env python3
"""An X server that goes away right after a client has connected, as one killed while the client
starts up: it passes the connection setup of one client between it and the real server on
$DISPLAY, then closes both ends. Prints the display that reaches it (over TCP) first.
    setup_only_server.py"""
import os
import socket
import struct


def take(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            raise SystemExit("setup_only_server.py: the connection ended during the setup")
        data += chunk
    return data


def padded(n):
    return (n + 3) & ~3


number = os.environ["DISPLAY"].split(":")[1].split(".")[0]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
print(f"127.0.0.1:{listener.getsockname()[1] - 6000}", flush=True)
client, _ = listener.accept()
server = socket.socket(socket.AF_UNIX)
server.connect(f"/tmp/.X11-unix/X{number}")
# The client's setup request: byte order, version, and the lengths of the authorisation.
head = take(client, 12)
order = "<" if head[:1] == b"l" else ">"
name_length, data_length = struct.unpack(order + "HH", head[6:10])
server.sendall(head + take(client, padded(name_length) + padded(data_length)))
# The server's answer: 8 bytes, the last two its remaining length in 4-byte units.
answer = take(server, 8)
(rest,) = struct.unpack(order + "H", answer[6:8])
client.sendall(answer + take(server, rest * 4))
client.close()
server.close()
