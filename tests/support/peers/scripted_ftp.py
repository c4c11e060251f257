#!/usr/bin/python3
"""An FTP server for the tests that misbehaves on demand: pyftpdlib serving one account and one
folder, with faults read from a JSON file at every command that can be hit by one, so that a test
can change them between two commands of a running session.

The faults file (absent means no faults; every path is the absolute path the client sees):
  {
    "cwd": ["/folder", ...],                        # CWD into these answers 550
    "transfers": {"/file": {"after": 100,           # RETR and STOR of the file stop after so many bytes
                            "reply": 551,           # ... then answer this, or
                            "reset": false,         # ... reset the data connection and answer 426
                            "drip": 1.0}},          # or: RETR sends one byte every so many seconds
    "listings": {"/folder": {"names": ["2e2e", ...],   # hex of names added to LIST, NLST and MLSD
                             "lines": ["...", ...]}},  # hex of raw lines added to LIST only
    "endless": ["/folder", ...],                    # LIST and NLST of these never end
    "slow_replies": {"PWD": 1.0},                   # replies to these commands, a byte at a time
    "sizes": {"/file": 123}                         # SIZE answers this instead of the real size
  }

Every command line received is appended to the log file as sent, one per line.
"""

import argparse
import json
import logging
import os
import posixpath
import socket
import struct
import sys

# No TLS here: keeping pyftpdlib from loading pyOpenSSL saves half a second per server.
sys.modules["OpenSSL"] = None

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, _strerror
from pyftpdlib.filesystems import FilesystemError
from pyftpdlib.ioloop import RetryError
from pyftpdlib.servers import FTPServer

CRLF = b"\r\n"


def ftp_path(path):
    return posixpath.normpath("/" + path.lstrip("/"))


class Faults:
    def __init__(self, path):
        self.path = path

    def load(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                return json.load(f)
        except FileNotFoundError:
            return {}

    def cwd_fails(self, folder):
        return ftp_path(folder) in {ftp_path(p) for p in self.load().get("cwd", [])}

    def transfer(self, file):
        for path, fault in self.load().get("transfers", {}).items():
            if ftp_path(path) == ftp_path(file):
                return fault
        return None

    def endless(self, folder):
        return ftp_path(folder) in {ftp_path(p) for p in self.load().get("endless", [])}

    def reply_pause(self, command):
        return self.load().get("slow_replies", {}).get(command)

    def size(self, file):
        for path, size in self.load().get("sizes", {}).items():
            if ftp_path(path) == ftp_path(file):
                return size
        return None

    def listing(self, folder):
        for path, extra in self.load().get("listings", {}).items():
            if ftp_path(path) == ftp_path(folder):
                names = [bytes.fromhex(n) for n in extra.get("names", [])]
                lines = [bytes.fromhex(n) for n in extra.get("lines", [])]
                return names, lines
        return None


class EndlessNames:
    """A listing of made-up names that never ends."""

    def __init__(self):
        self.count = 0

    def more(self):
        start, self.count = self.count, self.count + 2000
        return b"".join(b"1_0_1_%X_0_0_0_0_0_0.png\r\n" % n for n in range(start, self.count))


class CutProducer:
    """Passes on at most `limit` bytes of another producer."""

    def __init__(self, producer, limit):
        self.producer = producer
        self.left = limit

    def more(self):
        if self.left <= 0:
            return b""
        data = self.producer.more()[: self.left]
        self.left -= len(data)
        return data


class FaultyDTP(DTPHandler):
    """A data connection that stops after the bytes its fault allows, then fails as told."""

    fault = None
    dripping = None

    def push_with_producer(self, producer):
        self.fault = self.cmd_channel.take_transfer_fault()
        if self.fault is not None and self.fault.get("drip"):
            self._initialized = True
            self.dripping = (producer, bytearray(), self.ioloop.call_every(self.fault["drip"], self.drip))
            return
        if self.fault is not None:
            producer = CutProducer(producer, self.fault.get("after", 0))
        super().push_with_producer(producer)

    def drip(self):
        producer, pending, _ = self.dripping
        if not pending:
            pending += producer.more()
        if pending:
            self.push(bytes(pending[:1]))
            del pending[:1]

    def close_when_done(self):
        if self.dripping is None:
            super().close_when_done()

    def close(self):
        if self.dripping is not None:
            self.dripping[2].cancel()
            self.dripping = None
        super().close()

    def enable_receiving(self, type, cmd):
        self.fault = self.cmd_channel.take_transfer_fault()
        super().enable_receiving(type, cmd)

    def handle_read(self):
        if self.fault is None:
            return super().handle_read()
        try:
            chunk = self.recv(self.ac_in_buffer_size)
        except RetryError:
            return
        except socket.error:
            return self.handle_error()
        after = self.fault.get("after", 0)
        room = after - self.tot_bytes_received
        self.tot_bytes_received += len(chunk)
        if room > 0 and chunk and not self._closed:
            self.file_obj.write(chunk[:room])
        if not chunk or self.tot_bytes_received >= after:
            self.fail()

    handle_read_event = handle_read

    def handle_close(self):
        if self.fault is not None:
            self.fail()
        else:
            super().handle_close()

    def fail(self):
        if self._closed:
            return
        if self.fault.get("reset"):
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            reply = "426 Connection closed; transfer aborted."
        else:
            reply = "%d Transfer aborted: input/output error." % self.fault.get("reply", 551)
        self.transfer_finished = False
        self._resp = (reply, logging.getLogger("pyftpdlib").info)
        self.close()


class ScriptedHandler(FTPHandler):
    dtp_handler = FaultyDTP
    use_sendfile = False  # every byte goes through FaultyDTP's producer
    banner = "Welcome to the test receiver."
    auth_failed_timeout = 0.1  # the tests of a wrong password need not wait seconds
    faults = None
    log_file = None
    pending_fault = None

    current = ""
    reply_drip = None

    def found_terminator(self):
        line = b"".join(self._in_buffer)
        self.log_file.write(line + b"\n")
        self.current = line.split(b" ")[0].decode("ascii", "replace").upper()
        super().found_terminator()

    def respond(self, resp, logfun=logging.getLogger("pyftpdlib").debug):
        pause = self.faults.reply_pause(self.current)
        if not pause:
            return super().respond(resp, logfun)
        pending = list(resp + "\r\n")

        def drip():
            if pending:
                FTPHandler.push(self, pending.pop(0))

        self.reply_drip = self.ioloop.call_every(pause, drip)

    def close(self):
        if self.reply_drip is not None:
            self.reply_drip.cancel()
        super().close()

    def ftp_SIZE(self, path):
        size = self.faults.size(self.fs.fs2ftp(path))
        if size is None:
            return super().ftp_SIZE(path)
        self.respond("213 %d" % size)
        return None

    def take_transfer_fault(self):
        fault, self.pending_fault = self.pending_fault, None
        return fault

    def ftp_CWD(self, path):
        folder = self.fs.fs2ftp(path)
        if self.faults.cwd_fails(folder):
            self.respond("550 %s: Permission denied." % folder)
            return None
        return super().ftp_CWD(path)

    def ftp_RETR(self, file):
        self.pending_fault = self.faults.transfer(self.fs.fs2ftp(file))
        done = super().ftp_RETR(file)
        if done is None:
            self.pending_fault = None
        return done

    def ftp_STOR(self, file, mode="w"):
        self.pending_fault = self.faults.transfer(self.fs.fs2ftp(file))
        done = super().ftp_STOR(file, mode)
        if done is None:
            self.pending_fault = None
        return done

    def real_names(self, path):
        return sorted(self.run_as_current_user(self.fs.listdir, path))

    def injected(self, path):
        if not self.fs.isdir(path):
            return None
        return self.faults.listing(self.fs.fs2ftp(path))

    def push_listing(self, path, cmd, produce):
        try:
            data = produce()
        except (OSError, FilesystemError) as err:
            self.respond("550 %s." % _strerror(err))
            return None
        self.push_dtp_data(data, cmd=cmd)
        return path

    def endless(self, path, cmd):
        if not self.fs.isdir(path) or not self.faults.endless(self.fs.fs2ftp(path)):
            return False
        self.push_dtp_data(EndlessNames(), isproducer=True, cmd=cmd)
        return True

    def ftp_LIST(self, path):
        if self.endless(path, "LIST"):
            return path
        extra = self.injected(path)
        if extra is None:
            return super().ftp_LIST(path)
        names, lines = extra
        fake = [b"-rw-r--r--    1 root     root            0 Jan  1 00:00 " + n for n in names]
        return self.push_listing(
            path, "LIST",
            lambda: b"".join(self.fs.format_list(path, self.real_names(path)))
            + b"".join(line + CRLF for line in fake + lines))

    def ftp_NLST(self, path):
        if self.endless(path, "NLST"):
            return path
        extra = self.injected(path)
        if extra is None:
            return super().ftp_NLST(path)
        names, _ = extra
        return self.push_listing(
            path, "NLST",
            lambda: b"".join(n.encode("utf-8", "surrogateescape") + CRLF for n in self.real_names(path))
            + b"".join(n + CRLF for n in names))

    def ftp_MLSD(self, path):
        extra = self.injected(path)
        if extra is None:
            return super().ftp_MLSD(path)
        names, _ = extra
        perms = self.authorizer.get_perms(self.username)
        return self.push_listing(
            path, "MLSD",
            lambda: b"".join(self.fs.format_mlsx(path, self.real_names(path), perms, self._current_facts))
            + b"".join(b"type=file;size=0;modify=20240101000000; " + n + CRLF for n in names))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--faults", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    logging.basicConfig(level=logging.INFO)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    ScriptedHandler.authorizer = authorizer
    ScriptedHandler.faults = Faults(args.faults)
    ScriptedHandler.log_file = open(args.log, "ab", buffering=0)
    server = FTPServer(("127.0.0.1", args.port), ScriptedHandler)
    server.serve_forever()


if __name__ == "__main__":
    main()
