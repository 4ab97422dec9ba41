# What a restored tree holds, one line per entry, sorted: "d name",
# "f name sha1" or "l name -> target", names as Python byte literals so that
# names that are not UTF-8 show as their bytes.
import hashlib, os, sys

top = os.fsencode(sys.argv[1])
lines = []
for root, dirs, files in os.walk(top):
    for name in dirs + files:
        path = os.path.join(root, name)
        rel = repr(os.path.relpath(path, top))
        if os.path.islink(path):
            lines.append('l %s -> %r' % (rel, os.readlink(path)))
        elif os.path.isdir(path):
            lines.append('d ' + rel)
        else:
            with open(path, 'rb') as f:
                lines.append('f %s %s' % (rel, hashlib.sha1(f.read()).hexdigest()))
print('\n'.join(sorted(lines)))
