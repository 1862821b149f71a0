# WebSocket peer for the speech-recognition channel tests, on 127.0.0.1 with an ephemeral port.
# Prints the port; echoes every message; answers the text "burst" with 1300 bytes in one binary
# message; prints "closed" when a connection ends. Serves any number of connections.
import asyncio

import websockets


async def handler(ws, path=None):
    try:
        async for message in ws:
            if message == "burst":
                await ws.send(bytes(i % 251 for i in range(1300)))
            else:
                await ws.send(message)
    except websockets.ConnectionClosed:
        pass
    print("closed", flush=True)


async def main():
    async with websockets.serve(handler, "127.0.0.1", 0, compression=None, max_size=1 << 21) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        # Bounded life: the test ends it long before this.
        await asyncio.sleep(120)


asyncio.run(main())
