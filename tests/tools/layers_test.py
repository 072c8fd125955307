#!/usr/bin/env python3
"""The layering check on tiny source trees: what it lets through and what
it names, run as the build runs it (the script, its output, its exit code)."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "layers.py")

# Every tree holds these clean files; a case adds its own.
BASE = {
    "platform/sys/file.h": "#pragma once\n",
    "shell/str.h": '#include "platform/sys/file.h"\n#include "plugin/include/abi.h"\n',
    "plugin/include/abi.h": "#pragma once\n",
    "resources/res.cpp": '#include "escape.h"\n',   # beside the file
    "resources/escape.h": "\n",
    "hostlink/inet.cpp": '#include "shell/str.h"\n',
    "store/fs.cpp": '#include "hostlink/inet.h"\n',
    "hostlink/inet.h": "\n",
    "script/ev.h": '#include "store/fs.h"\n',
    "flow/exk.cpp": '#include "script/ev.h"\n#include "present/scr.h"\n',
    "present/scr.h": "\n",
    "app/winmain.cpp": '#include "flow/exk.h"\n#include "playback/mplay.h"\n',
    "playback/mplay.h": '#include "plugin/veahost.h"\n#include "interact/interact.h"\n',
    # Folders above the floors include anything.
    "tests/app/winmain_test.cpp": '#include "app/winmain.h"\n',
    "testkit/build.cpp": '#include "flow/exk.h"\n',
}

# (what the case is, files added, the lines the check must print)
CASES = [
    ("the clean tree passes", {}, []),
    ("an include up a floor fails", {"shell/wndpt.cpp": '// placement\n#include "store/nd.h"\n'},
     ["shell/wndpt.cpp:2: includes store/, a higher floor than shell/"]),
    ("the host link may not reach up into the store",
     {"hostlink/netprof.cpp": '#include "store/fsp.h"\n'},
     ["hostlink/netprof.cpp:1: includes store/, a higher floor than hostlink/"]),
    ("media/ may include the host link below it", {"media/fm.cpp": '#include "hostlink/inet.h"\n'}, []),
    ("media/ may not include playback/ above it", {"media/fm.cpp": '#include "playback/mplay.h"\n'},
     ["media/fm.cpp:1: includes playback/, a higher floor than media/"]),
    ("script/ and present/ share a floor", {"script/svid.h": '#include "present/scr.h"\n'},
     ["script/svid.h:1: includes present/, beside script/ on one floor"]),
    ("interact/ and plugin/ share a floor",
     {"plugin/vsprite.cpp": '#include "shell/str.h"\n  #  include "interact/interact.h"\n'},
     ["plugin/vsprite.cpp:2: includes interact/, beside plugin/ on one floor"]),
    ("the ABI headers include nothing of ours", {"plugin/include/abi2.h": '#include "shell/str.h"\n'},
     ["plugin/include/abi2.h:1: includes shell/, a higher floor than plugin/include/"]),
    ("system headers and unknown folders are not ours",
     {"shell/mem.cpp": '#include <store/fs.h>\n#include "gtest/gtest.h"\n'}, []),
    ("every fault is named", {"store/a.c": '#include "flow/exk.h"\n', "store/b.hpp": '#include "app/winmain.h"\n'},
     ["store/a.c:1: includes flow/, a higher floor than store/",
      "store/b.hpp:1: includes app/, a higher floor than store/"]),
]


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


class LayersCheck(unittest.TestCase):
    def test_cases(self):
        for what, files, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                write_tree(root, {**BASE, **files})
                r = run_check(root)
                printed = [line.split(" (")[0] for line in r.stdout.splitlines()]
                self.assertEqual(printed, expected, r.stdout + r.stderr)
                self.assertEqual(r.returncode, 1 if expected else 0, r.stderr)

    def test_a_tree_without_sources_is_an_error(self):
        with tempfile.TemporaryDirectory() as root:
            r = run_check(root)
            self.assertEqual(r.returncode, 2)
            self.assertEqual(r.stdout, "")


if __name__ == "__main__":
    unittest.main()
