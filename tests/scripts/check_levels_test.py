#!/usr/bin/env python3
"""The level check on small planted trees: allowed includes pass, an upward include, a Qt header in the core,
a folder without a row and a row naming an unknown library each fail with their own line."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_levels.py")

MAP = """| Library | May include | What |
|---|---|---|
| `base` | — | helpers |
| `model` | `base` | pictures |
| `history` | `model` | undo |
| `shell` | `shell/core` | the application · Qt |
| `shell/core` | `history` | plain parts of the application |
"""


def run(files, level_map=MAP):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "src"))
        with open(os.path.join(root, "src", "README.md"), "w") as page:
            page.write(level_map)
        for path, text in files.items():
            full = os.path.join(root, "src", path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as source:
                source.write(text)
        done = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines()


class LevelCheck(unittest.TestCase):
    def test_downward_and_transitive_includes_pass(self):
        code, lines = run({
            "model/a.cpp": '#include "model/a.h"\n#include "base/x.h"\n#include <vector>\n',
            "history/b.cpp": '#include "base/x.h"\n',  # through model
            "shell/c.cpp": '#include <QWidget>\n#include "shell/core/d.h"\n',
            "shell/core/d.h": '#include "history/b.h"\n',
        })
        self.assertEqual((code, lines), (0, []))

    def test_planted_faults_are_each_reported(self):
        cases = [
            ("model/a.cpp", '#include "history/undo.h"\n',
             'src/model/a.cpp:1: `model` may not include "history/undo.h" (`history`)'),
            ("shell/core/d.cpp", '#include "shell/canvas/view.h"\n',
             'src/shell/core/d.cpp:1: `shell/core` may not include "shell/canvas/view.h" (`shell`)'),
            ("model/q.cpp", '\n#include <QString>\n',
             "src/model/q.cpp:2: `model` is Qt-free but includes <QString>"),
            ("shell/core/q.h", '#  include <QtCore/QObject>\n',
             "src/shell/core/q.h:1: `shell/core` is Qt-free but includes <QtCore/QObject>"),
            ("tiles/t.cpp", '#include "base/x.h"\n',
             "src/tiles/t.cpp: folder has no row in the level map"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                code, lines = run({path: text})
                self.assertEqual(code, 1)
                self.assertEqual(lines, [expected])

    def test_row_naming_an_unknown_library_fails(self):
        code, lines = run({}, MAP + "| `tiles` | `formats` | tiles |\n")
        self.assertEqual(code, 1)
        self.assertEqual(lines, ["src/README.md: `tiles` names unknown library `formats`"])


if __name__ == "__main__":
    unittest.main()
