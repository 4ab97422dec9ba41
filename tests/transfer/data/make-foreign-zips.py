#!/usr/bin/python3
# Makes the small foreign zip fixtures of this folder with Python's zipfile:
#   foreign-comments.zip     entry comments and an archive comment
#   foreign-unsafe-names.zip members "../evil", "/abs", "a/../../b", one with
#                            a NUL, beside "ok.txt" and "dir/inner.txt"
#   foreign-unix-utf8-name.zip a name in UTF-8 without the UTF-8 flag, made
#                            on a Unix host (as Info-ZIP's zip stores it)
# Run it here; the files are committed, the script keeps them reproducible.
import struct, zipfile

DT = (2021, 3, 4, 5, 6, 8)


def info(name, comment=b''):
    i = zipfile.ZipInfo(name, DT)
    i.comment = comment
    i.compress_type = zipfile.ZIP_DEFLATED
    return i


with zipfile.ZipFile('foreign-comments.zip', 'w') as z:
    z.writestr(info('first.txt', b'a comment on the first entry'), b'first entry\n' * 20)
    z.writestr(info('second.txt', b'x' * 300), b'second entry\n')
    z.writestr(info('third.txt'), b'third\n')
    z.comment = b'an archive comment'

with zipfile.ZipFile('foreign-unsafe-names.zip', 'w') as z:
    z.writestr(info('ok.txt'), b'fine\n')
    z.writestr(info('../evil'), b'must not leave the destination\n')
    z.writestr(info('/abs'), b'must not be written at the root\n')
    z.writestr(info('a/../../b'), b'climbs out as well\n')
    z.writestr(info('dir/inner.txt'), b'inner\n')

# zipfile refuses NUL in names: patch one name byte afterwards.
data = bytearray(open('foreign-unsafe-names.zip', 'rb').read())
data = data.replace(b'dir/inner.txt', b'dir/in\0er.txt', 2)
open('foreign-unsafe-names.zip', 'wb').write(bytes(data))

with zipfile.ZipFile('foreign-unix-utf8-name.zip', 'w') as z:
    i = info('caf\u00e9 \u00fc.txt')
    i.create_system = 3
    z.writestr(i, b'unix name\n')
data = bytearray(open('foreign-unix-utf8-name.zip', 'rb').read())
# Clear the UTF-8 flag (0x0800) in the local and the central header.
for sig, off in ((b'PK\x03\x04', 6), (b'PK\x01\x02', 8)):
    at = data.find(sig)
    flags = struct.unpack_from('<H', data, at + off)[0] & ~0x0800
    struct.pack_into('<H', data, at + off, flags)
open('foreign-unix-utf8-name.zip', 'wb').write(bytes(data))
