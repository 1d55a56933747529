#!/usr/bin/env python3
"""The check passes on a copy of the tree and names each include or link planted against the order."""

import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import layers  # noqa: E402

SKIP = {".git", "build", "webclient", "webdist", "node_modules"}

# (what is planted, the file, the line added to it or the text replaced, the
# problem expected; None: the plant breaks nothing).
INCLUDES = [
    ("the core includes a business header", "core/app.cpp", '#include "money/bills.h"', "core stands below money"),
    ("the floor includes the back office", "floor/board.cpp", '#include "backoffice/reports.h"',
     "floor stands below backoffice"),
    ("a header of the books includes the floor", "money/bills.h", '#include "floor/bills.h"',
     "money stands below floor"),
    ("the tournaments include the maintenance", "tournaments/api.cpp", '#include "maintenance/backups.h"',
     "tournaments stands below maintenance"),
    ("the engine includes a room", "tournaments/engine/rules.cpp", '#include "core/db.h"',
     "pure code stands on the standard library and JSON"),
    ("pricing includes the database", "floor/pricing.cpp", '#include "core/db.h"',
     "pure code stands on the standard library and JSON"),
    ("a room includes the tests' harness", "money/bills.cpp", '#include "testing/api.h"',
     "no room's code includes the tests' harness"),
    ("a test includes what it likes", "floor/board_test.cpp", '#include "app/wiring.h"', None),
    ("a room includes a room below it", "maintenance/setup.cpp", '#include "floor/pricing.h"', None),
]

LINKS = [
    ("a link no include backs", "money/CMakeLists.txt", ("target_link_libraries(vt_money PUBLIC", "target_link_libraries(vt_money PUBLIC vt_access"),
     "vt_money: links vt_access and includes none of its headers"),
    ("an include no link reaches", "maintenance/CMakeLists.txt", ("vt_backoffice vt_access", "vt_backoffice"),
     "vt_maintenance: includes access/auth.h"),
]


class Layers(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.dir.name, "tree")
        shutil.copytree(ROOT, self.root, ignore=lambda d, names: [n for n in names if n in SKIP or n.startswith("build")])

    def tearDown(self):
        self.dir.cleanup()

    def edit(self, path, change):
        full = os.path.join(self.root, path)
        with open(full, encoding="utf-8") as f:
            text = f.read()
        if isinstance(change, tuple):
            self.assertIn(change[0], text, path)
            text = text.replace(change[0], change[1], 1)
        else:
            # After the first include, so a header's guard stays first.
            at = text.index("#include")
            text = text[:at] + change + "\n" + text[at:]
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)

    def test_tree_passes(self):
        self.assertEqual(layers.problems(self.root), [])

    def test_planted(self):
        for name, path, change, expected in INCLUDES + LINKS:
            with self.subTest(name):
                shutil.rmtree(self.root)
                shutil.copytree(ROOT, self.root,
                                ignore=lambda d, names: [n for n in names if n in SKIP or n.startswith("build")])
                self.edit(path, change)
                found = layers.problems(self.root)
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertTrue(any(expected in p and (path in p or path.endswith("CMakeLists.txt")) for p in found),
                                    found)


if __name__ == "__main__":
    unittest.main()
