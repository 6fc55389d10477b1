#!/usr/bin/env python3
"""Checks the agreement text of VipHelp.xml against the character ranges the agreement window
colours red.

The window copies the text of the hidden control "VipText2" into a RichEdit, turning each
backslash-n into a line break, and colours two ranges by position: characters 1518 up to 1642
(the paragraph telling a rights holder how to send a written notice) and the last 105
characters (the closing paragraph on other ways of contact). A RichEdit counts a paragraph mark
as one character and positions in UTF-16 units, so an edit anywhere before a range shifts it
onto the wrong words without any other sign. This script fails on such an edit.

    check_agreement.py VIPHELP_XML            check the layout
    check_agreement.py --self-test VIPHELP_XML  show that shifted texts are caught
"""
import sys
import xml.etree.ElementTree as ElementTree

NOTICE_START = 1518
NOTICE_END = 1642
CLOSING_LENGTH = 105
LENGTH_RANGE = (2000, 2600)
# Words each coloured paragraph must hold, so that a different paragraph of the same length
# landing on the range is caught too.
NOTICE_WORDS = ("书面", "通知", "权利人")
CLOSING_WORDS = ("联系",)


def agreement_text(path):
    root = ElementTree.parse(path).getroot()
    found = [e for e in root.iter() if e.get("name") == "VipText2"]
    if len(found) != 1:
        raise ValueError(f"{path}: expected one control named VipText2, found {len(found)}")
    text = found[0].get("text")
    if text is None:
        raise ValueError(f"{path}: VipText2 has no text")
    return text.replace("\\n", "\n")


def problems(text):
    """Every way the text misses the coloured ranges, as readable lines; empty when it fits."""
    found = []
    wide = [c for c in text if ord(c) > 0xFFFF]
    if wide:
        found.append(f"characters outside the BMP count twice in UTF-16: {wide[:3]}")
    if "\r" in text:
        found.append("carriage returns would count as extra characters")
    low, high = LENGTH_RANGE
    if not low <= len(text) <= high:
        found.append(f"length {len(text)} is outside {low}..{high}")
    if len(text) <= NOTICE_END:
        found.append(f"text of {len(text)} characters ends before the notice range")
        return found

    notice = text[NOTICE_START:NOTICE_END]
    if text[NOTICE_START - 1] != "\n":
        found.append(f"character {NOTICE_START - 1} is not a line break: the notice does not "
                     f"start a paragraph")
    if text[NOTICE_END] != "\n":
        found.append(f"character {NOTICE_END} is not a line break: the notice paragraph does "
                     f"not end there")
    if "\n" in notice:
        found.append("the notice range spans more than one paragraph")
    missing = [w for w in NOTICE_WORDS if w not in notice]
    if missing:
        found.append(f"the notice range lacks {missing}: {notice[:30]}...")

    closing = text[-CLOSING_LENGTH:]
    if text[-CLOSING_LENGTH - 1] != "\n":
        found.append(f"the last {CLOSING_LENGTH} characters do not start a paragraph")
    if "\n" in closing:
        found.append(f"the last {CLOSING_LENGTH} characters span more than one paragraph or "
                     f"end in a line break")
    missing = [w for w in CLOSING_WORDS if w not in closing]
    if missing:
        found.append(f"the closing range lacks {missing}: {closing[:30]}...")
    return found


def self_test(text):
    """The real text passes, and each kind of slip in it is reported."""
    notice_at = NOTICE_START
    slips = {
        "a character added near the start": text[:10] + "的" + text[10:],
        "a character dropped before the notice": text[:100] + text[101:],
        "a line break added after the closing paragraph": text + "\n",
        "a character added to the closing paragraph": text + "。",
        "the notice merged with the paragraph before": text[:notice_at - 1] + text[notice_at:],
        "a wide character before the notice": text[:5] + "\U0001F600" + text[6:],
        "Windows line breaks": text.replace("\n", "\r\n"),
    }
    failures = []
    if problems(text):
        failures.append("the real text does not pass")
    for name, changed in slips.items():
        if not problems(changed):
            failures.append(f"not caught: {name}")
    return failures


def main(argv):
    args = argv[1:]
    testing = args[:1] == ["--self-test"]
    if testing:
        args = args[1:]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        text = agreement_text(args[0])
    except (OSError, ValueError, ElementTree.ParseError) as error:
        print(error, file=sys.stderr)
        return 1
    found = self_test(text) if testing else problems(text)
    for line in found:
        print(line, file=sys.stderr)
    if not found and testing:
        print("every slip in the text was caught")
    elif not found:
        print(f"{len(text)} characters; notice at {NOTICE_START}..{NOTICE_END}, "
              f"closing {CLOSING_LENGTH}: ok")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
