"""A private network namespace for the test run.

The shell's development build loads https://localhost:8443, a fixed port. Several people work on
this machine at once and may have their own reference server on that port, so the test run moves
itself into a network namespace of its own (only a loopback interface) before it starts any
server or program. Everything the tests start inherits it; nothing else on the machine can see or
disturb the test ports, and the tests cannot reach anything but loopback.
"""

from __future__ import annotations

import ctypes
import fcntl
import os
import socket
import struct

CLONE_NEWNET = 0x40000000
SIOCGIFFLAGS = 0x8913
SIOCSIFFLAGS = 0x8914
IFF_UP = 0x1

_entered = False


def _loopback_up() -> None:
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        req = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(sock, SIOCGIFFLAGS, req))[1]
        fcntl.ioctl(sock, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | IFF_UP))


def enter_private_network() -> str | None:
    """Move this process into a new network namespace with loopback up.

    Returns None on success, or the reason it could not be done (the caller then runs on the
    host's network and checks that the ports are free). Must be called before any thread that
    needs the namespace is started: only the calling thread and what it starts afterwards move.
    """
    global _entered
    if _entered:
        return None
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        err = ctypes.get_errno()
        return f"unshare(CLONE_NEWNET) failed: {os.strerror(err)}"
    try:
        _loopback_up()
    except OSError as err:
        return f"could not bring up loopback in the new namespace: {err}"
    _entered = True
    return None


def port_is_free(port: int, host: str = "127.0.0.1") -> bool:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as sock:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            sock.bind((host, port))
        except OSError:
            return False
    return True
