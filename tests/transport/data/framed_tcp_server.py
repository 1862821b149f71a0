# Framed TCP peer on 127.0.0.1 with an ephemeral port, for the request-channel tests.
# Every packet starts with its total length as a big-endian u16. Prints the port, then one line per
# event: "got <length> <hex of up to 8 bytes>" per packet, "eof" when the client closes.
# Modes: echo (send each packet back), quiet (only record), greet (send 00 05 01 02 03 00 04 AA BB in
# one write on connect, then echo), stall (read nothing from the first client until a second
# connection arrives, then record), truncated (send the head of a 64-byte packet and 3 of its bytes
# on connect, never the rest, then record).
import asyncio
import socket
import sys

mode = sys.argv[1] if len(sys.argv) > 1 else "echo"
kick = None
clients = 0


async def serve_client(reader, writer):
    global clients
    clients += 1
    if mode == "stall" and clients > 1:
        if not kick.done():
            kick.set_result(True)
        writer.close()
        return
    if mode == "greet":
        writer.write(bytes([0x00, 0x05, 0x01, 0x02, 0x03, 0x00, 0x04, 0xAA, 0xBB]))
        await writer.drain()
    if mode == "truncated":
        writer.write(bytes([0x00, 0x40, 0x01, 0x02, 0x03]))
        await writer.drain()
    if mode == "stall":
        await kick
    try:
        while True:
            head = await reader.readexactly(2)
            total = (head[0] << 8) | head[1]
            body = await reader.readexactly(total - 2) if total > 2 else b""
            packet = head + body
            print("got %d %s" % (len(packet), packet[:8].hex()), flush=True)
            if mode in ("echo", "greet"):
                writer.write(packet)
                await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionError):
        print("eof", flush=True)
    writer.close()


async def main():
    global kick
    kick = asyncio.get_running_loop().create_future()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if mode == "stall":
        # A small fixed window (inherited by accepted sockets) so that a stalled reader
        # pushes back soon, whatever the kernel's autotuning would allow.
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
    listener.bind(("127.0.0.1", 0))
    server = await asyncio.start_server(serve_client, sock=listener, limit=16384)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        # Bounded life: the test ends it long before this.
        await asyncio.sleep(120)


asyncio.run(main())
