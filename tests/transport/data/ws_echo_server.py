# WebSocket echo server on 127.0.0.1 with an ephemeral port, for the interop tests.
# Prints the port, echoes every message of one connection, then exits.
import asyncio
import sys

import websockets


async def main():
    done = asyncio.get_running_loop().create_future()

    async def echo(ws, path=None):
        try:
            async for message in ws:
                await ws.send(message)
        finally:
            if not done.done():
                done.set_result(ws.close_code)

    async with websockets.serve(echo, "127.0.0.1", 0, compression=None, max_size=1 << 20) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        code = await asyncio.wait_for(done, 30)
    sys.exit(0 if code == 1000 else 3)


asyncio.run(main())
