# UDP peer on 127.0.0.1 with an ephemeral port, for the request-channel tests. Prints the port, then
# "got <length> <hex of up to 8 bytes>" for every datagram; in echo mode (the default) sends each
# datagram back to its source, in quiet mode only records.
import asyncio
import sys

mode = sys.argv[1] if len(sys.argv) > 1 else "echo"


class Peer(asyncio.DatagramProtocol):
    def connection_made(self, transport):
        self.transport = transport
        print(transport.get_extra_info("sockname")[1], flush=True)

    def datagram_received(self, data, addr):
        print("got %d %s" % (len(data), data[:8].hex()), flush=True)
        if mode == "echo":
            self.transport.sendto(data, addr)


async def main():
    loop = asyncio.get_running_loop()
    transport, _ = await loop.create_datagram_endpoint(Peer, local_addr=("127.0.0.1", 0))
    try:
        # Bounded life: the test ends it long before this.
        await asyncio.sleep(120)
    finally:
        transport.close()


asyncio.run(main())
