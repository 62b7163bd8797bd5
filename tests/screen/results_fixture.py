"""A small door directory for the results export: three booths that between them hold an
anonymous creator, several votes per caller, a booth without votes, two leaders, an answer with
a quote and a comma, and CP437 letters in a title; and a VADEVOZ.CFG with the BBS name and
colours set here (not taken from the shipped file, so the golden files follow this fixture
alone).

    /usr/bin/python3 tests/screen/results_fixture.py DIR     # writes the fixture into DIR
"""

import sys
from pathlib import Path

from session_helpers import CFG_BBS_NAME, answer_record, booth_record, short_string, user_record

ANONYMOUS = 1  # bit 0 of a booth's options
SECRET_CREATOR = "Secret Sam"  # booth 1's creator, which no export may show
CONFIG_SIZE = 176

# (title, question lines, creator, options, votes per caller, created day, answers and tallies)
BOOTHS = [
    ("Mañana Café", ("Where do we meet", "after the meeting?"), SECRET_CREATOR, ANONYMOUS, 0,
     2460650, [('The "Blue" Bar, downtown', 3), ("Home", 1), ("Park", 0)]),
    # A question of two long lines: a phone's page must wrap it as one sentence.
    ("Favourite Snacks", ("Which snacks should the next meet-up of the Café",
                          "BBS users find on the table when they arrive?"), "Mary Jones", 0, 3,
     2460700, [("Crisps", 4), ("Nuts", 4), ("Fruit", 2), ("Cake", 1)]),
    ("New Booth", ("Is this thing on?", ""), "Sam Sysop", 0, 0, 2460710,
     [("Yes", 0), ("No", 0)]),
]

CALLER = "Mary Jones"
BBS_NAME = "Café BBS"


def index_and_answers():
    idx = asr = b""
    for slot, (title, (q1, q2), creator, options, votes, created, answers) in enumerate(BOOTHS, 1):
        idx += booth_record(title, q1, q2, creator, options, created, slot, votes)
        asr += answer_record([text for text, _ in answers], [tally for _, tally in answers])
    return idx, asr


def configuration(base=None):
    """VADEVOZ.CFG: `base` (the shipped file) or zeros, with the fields the export reads set."""
    cfg = bytearray(base if base is not None else bytes(CONFIG_SIZE))
    cfg[0] = 2
    cfg[CFG_BBS_NAME:CFG_BBS_NAME + 27] = short_string(BBS_NAME, 26)
    # ColourUpper, Lower, Digit, Punct, Other, Prompt, Frame, Input
    cfg[68:76] = bytes([15, 7, 14, 3, 7, 11, 9, 15])
    cfg[64] = 0  # BoothExpiryDays: keep the old booths
    return bytes(cfg)


def files(base_config=None):
    idx, asr = index_and_answers()
    return {
        "VADEVOZ.IDX": idx,
        "VADEVOZ.ASR": asr,
        "VADEVOZ.USR": user_record(CALLER, voted={1: 1, 2: 3}, language="ENGLISH"),
        "VADEVOZ.CMT": b"",
        "VADEVOZ.CFG": configuration(base_config),
    }


def write(directory, base_config=None):
    d = Path(directory)
    d.mkdir(parents=True, exist_ok=True)
    for name, data in files(base_config).items():
        (d / name).write_bytes(data)


if __name__ == "__main__":
    write(sys.argv[1])
