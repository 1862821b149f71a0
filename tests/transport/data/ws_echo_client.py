# WebSocket client for the interop tests: connects to the port given, sends text and binary
# messages of every length class and a ping, checks the echoes, then closes with 1000.
import asyncio
import sys

import websockets


async def main(port):
    async with websockets.connect(f"ws://127.0.0.1:{port}/chat", compression=None,
                                  max_size=1 << 20, open_timeout=10) as ws:
        for size in (0, 5, 125, 126, 200, 65535, 65536, 70000):
            data = bytes((i * 7 + 3) & 0xFF for i in range(size))
            await ws.send(data)
            if await asyncio.wait_for(ws.recv(), 10) != data:
                sys.exit(4)
            text = ("voice-" * (size // 6 + 1))[:size]
            await ws.send(text)
            if await asyncio.wait_for(ws.recv(), 10) != text:
                sys.exit(5)
        pong = await ws.ping(b"heartbeat")
        await asyncio.wait_for(pong, 10)
    sys.exit(0 if ws.close_code == 1000 else 6)


asyncio.run(main(int(sys.argv[1])))
