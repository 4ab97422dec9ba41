// The base-85 and hexadecimal forms of stored passwords against Python's
// base64.a85encode / a85decode and bytes.hex.

#include "tests/support/ExternalTool.h"
#include "tests/support/TestStreams.h"
#include "transfer/Crypt.h"

#include <gtest/gtest.h>

TEST(Base85Interop, OurFormsMatchPythonBothWays)
{
  QByteArray lines;
  for (int length = 0; length <= 40; ++length) {
    for (unsigned seed = 0; seed < 4; ++seed) {
      QByteArray data = RandomData(length, seed * 97 + length);
      if (seed == 1)
        data.fill('\0');  // "z" groups and a zero final group
      lines += data.toHex() + ' ' + EncodeBase85(data) + ' ' + EncodeHex(data) + '\n';
    }
  }
  // Python answers with its own encoding of fresh data, which we decode.
  const TToolResult r = RunPython(R"(
import sys, base64, os
bad = []
for line in sys.stdin.read().splitlines():
    raw, b85, hx = (line.split(' ') + ['', ''])[:3]
    data = bytes.fromhex(raw)
    if base64.a85encode(data).decode() != b85:
        bad.append('encode ' + raw)
    if base64.a85decode(b85) != data:
        bad.append('decode ' + raw)
    if data.hex().upper() != hx:
        bad.append('hex ' + raw)
print('BAD ' + ' | '.join(bad) if bad else 'OK')
for n in range(0, 41):
    data = os.urandom(n)
    print(data.hex(), base64.a85encode(data).decode())
)",
                                  {}, lines);
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  const QList<QByteArray> out = r.Out.split('\n');
  ASSERT_GT(out.size(), 40);
  EXPECT_EQ(out[0], "OK");
  for (int i = 1; i < out.size(); ++i) {
    if (out[i].isEmpty())
      continue;
    const QList<QByteArray> parts = out[i].split(' ');
    const QByteArray b85 = parts.value(1);
    QByteArray decoded;
    ASSERT_TRUE(DecodeBase85(b85, &decoded)) << b85.toStdString();
    EXPECT_EQ(decoded.toHex(), parts[0]) << b85.toStdString();
  }
}
