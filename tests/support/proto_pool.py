"""The message classes of .proto files for the python protobuf peers of the tests: protoc writes
the descriptor set, Debian's python3-protobuf builds the classes from it.

A peer takes it with this folder put on sys.path.
"""
import subprocess
import tempfile

from google.protobuf import descriptor_pb2, descriptor_pool, message_factory


def load(protoc, roots, protos):
    """Runs protoc over the .proto files (paths below one of the roots, with their imports) and
    returns the descriptor set, the pool and a factory of message classes."""
    with tempfile.NamedTemporaryFile(suffix=".pb") as out:
        cmd = [protoc, "--include_imports", "--descriptor_set_out=" + out.name]
        cmd += ["-I" + r for r in roots] + protos
        subprocess.run(cmd, check=True)
        fds = descriptor_pb2.FileDescriptorSet()
        fds.ParseFromString(open(out.name, "rb").read())
    pool = descriptor_pool.DescriptorPool()
    for f in fds.file:
        pool.Add(f)
    return fds, pool, message_factory.MessageFactory(pool)
