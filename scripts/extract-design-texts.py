#!/usr/bin/env python3
"""Writes a .pot of the design texts of forms: the literal texts a form gives
its widgets (setText("..."), new QLabel(QStringLiteral("..."), ...), which the
form translation looks up when the form is made.
Usage: extract-design-texts.py OUT.pot FILE..."""
import re
import sys

CALLS = (r"setText|setWindowTitle|setToolTip|setTitle|setPlaceholderText|setStatusTip|setWhatsThis|"
         r"QLabel|QPushButton|QCheckBox|QRadioButton|QGroupBox|QAction|QMenu|QToolButton|addAction|addMenu")
TAB_CALLS = r"addTab|insertTab|setTabText"
LIT = r'"((?:[^"\\\n]|\\.)*)"'
WRAP = r'(?:QStringLiteral|QLatin1String|QString::fromUtf8|QString)\s*\(\s*'
# the first literal argument of a design call, or the literal after the
# first argument of a tab call
PATTERNS = [
    re.compile(r'\b(?:' + CALLS + r')\s*\(\s*(?:' + WRAP + r')?' + LIT + r'\s*\)?\s*[,)]'),
    re.compile(r'\b(?:' + TAB_CALLS + r')\s*\([^,;"]*,\s*(?:[^,;"]*,\s*)?(?:' + WRAP + r')?' + LIT + r'\s*\)?\s*[,)]'),
]


# In the forms every QStringLiteral that reads as a caption ("Backup folder:",
# "Ignore") is a design text too: helpers such as addRow or a radio group's
# items take them.
CAPTION = re.compile(r'QStringLiteral\(\s*' + LIT + r'\s*\)')
CAPTION_TEXT = re.compile(r"^[A-Z][a-z]+(?:[ ,.:;!?'()&/-].*)?$|^&[A-Z][a-z]+.*$")


def is_form(path, text):
    return ("/forms/" in path or "/dialogs/" in path or "/pages/" in path
            or "SetupKitDialog(" in text or "TranslateComponent(" in text)


def main():
    out, files = sys.argv[1], sys.argv[2:]
    found = {}
    for path in files:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        pats = PATTERNS + ([CAPTION] if is_form(path, text) else [])
        for pat in pats:
            for m in pat.finditer(text):
                s = m.group(1)
                if pat is CAPTION and (not CAPTION_TEXT.match(s) or "%" in s):
                    continue
                # texts without a letter pair (glyphs, numbers, "...") stay as they are
                if not re.search(r"[A-Za-z]{2}", s):
                    continue
                found.setdefault(s, [])
                if path not in found[s]:
                    found[s].append(path)
    with open(out, "w", encoding="utf-8") as f:
        f.write('msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n"Content-Transfer-Encoding: 8bit\\n"\n\n')
        for s in sorted(found):
            f.write("#: " + " ".join(found[s]) + "\n")
            f.write('msgid "' + s + '"\nmsgstr ""\n\n')


if __name__ == "__main__":
    main()
