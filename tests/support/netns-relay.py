#!/usr/bin/env python3
"""Carries the local backend's ports into a private network namespace, where a test can refuse
them, let them hang or open them again without touching any other process.

  netns-relay.py outside DIR PORT...          serves DIR/PORT.sock, each connection going on to
                                              127.0.0.1:PORT (run in the test's namespace)
  netns-relay.py inside DIR PORT... -- CMD... brings lo up, listens on 127.0.0.1:PORT, then
                                              execs CMD (run under `unshare -n`)

Inside, each connection follows the word in DIR/mode: "forward" (or no file) goes on through
DIR/PORT.sock; "hang" is accepted and left unanswered until the word changes, as a dropped
packet is resent once a firewall lets it through (then it goes on, or is cut on "refuse");
"refuse" closes the listeners so that connections are refused. The inside relay ends with CMD.
"""
import asyncio
import os
import subprocess
import sys


async def pipe(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        try:
            writer.close()
        except OSError:
            pass


async def join(client_reader, client_writer, open_peer):
    try:
        peer_reader, peer_writer = await open_peer()
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(pipe(client_reader, peer_writer), pipe(peer_reader, client_writer))


async def outside(folder, ports):
    for port in ports:
        path = os.path.join(folder, f"{port}.sock")
        if os.path.exists(path):
            os.unlink(path)
        await asyncio.start_unix_server(
            lambda r, w, port=port: join(r, w, lambda: asyncio.open_connection("127.0.0.1", port)), path=path)
    await asyncio.Event().wait()


def mode(folder):
    try:
        with open(os.path.join(folder, "mode")) as file:
            return file.read().strip() or "forward"
    except OSError:
        return "forward"


async def inside(folder, ports, ready_fd, parent):
    async def serve(reader, writer, port):
        while mode(folder) == "hang":
            await asyncio.sleep(0.1)
        if mode(folder) == "refuse":
            writer.transport.abort()
            return
        path = os.path.join(folder, f"{port}.sock")
        await join(reader, writer, lambda: asyncio.open_unix_connection(path))

    servers = {}
    while os.getppid() == parent:
        refusing = mode(folder) == "refuse"
        if refusing and servers:
            for server in servers.values():
                server.close()
            servers = {}
        elif not refusing and not servers:
            for port in ports:
                servers[port] = await asyncio.start_server(
                    lambda r, w, port=port: serve(r, w, port), "127.0.0.1", port, reuse_address=True)
        if ready_fd is not None:
            os.write(ready_fd, b"1")
            os.close(ready_fd)
            ready_fd = None
        await asyncio.sleep(0.1)


def main():
    role, folder = sys.argv[1], sys.argv[2]
    rest = sys.argv[3:]
    command = rest[rest.index("--") + 1:] if "--" in rest else []
    ports = [int(port) for port in (rest[:rest.index("--")] if "--" in rest else rest)]
    if role == "outside":
        asyncio.run(outside(folder, ports))
        return
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    read_end, write_end = os.pipe()
    parent = os.getpid()
    if os.fork() == 0:
        os.close(read_end)
        os.setsid()
        asyncio.run(inside(folder, ports, write_end, parent))
        os._exit(0)
    os.close(write_end)
    os.read(read_end, 1)
    os.close(read_end)
    os.execvp(command[0], command)


if __name__ == "__main__":
    main()
