#!/usr/bin/env python3
"""The rewrite touches whole listed words only, and a second run changes nothing."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import spelling  # noqa: E402

Z = "\u200c"
WORDS = f"میشود\tمی{Z}شود\nنمیشود\tنمی{Z}شود\nکتابها\tکتاب{Z}ها\nشرکتکننده\tشرکت{Z}کننده\nشرکتکنندهها\tشرکت{Z}کننده{Z}ها\n"


class Rewrite(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.words = os.path.join(self.root, "words.tsv")
        with open(self.words, "w", encoding="utf-8") as f:
            f.write(WORDS)

    def tearDown(self):
        self.dir.cleanup()

    def run_tool(self, mode):
        return subprocess.run([sys.executable, os.path.join(HERE, "spelling.py"), mode, "--root", self.root,
                               "--words", self.words], capture_output=True, text=True)

    def write(self, rel, text):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def test_whole_words_only(self):
        cases = [
            # (in, want)
            ('"میشود"', f'"می{Z}شود"'),
            ("نمیشود", f"نمی{Z}شود"),  # its own entry, not "ن" + the entry for میشود
            ("کتاب کتابی کتابها", f"کتاب کتابی کتاب{Z}ها"),  # کتاب and کتابی are words of their own
            ("شرکتکنندهها", f"شرکت{Z}کننده{Z}ها"),  # the longer entry wins
            ("۲ شرکتکننده،", f"۲ شرکت{Z}کننده،"),
            (f"بی{Z}کتابها", f"بی{Z}کتاب{Z}ها"),  # U+200C ends a word
            ("کتابهایی", "کتابهایی"),  # not listed: left as it is
            # After a letter that never joins, U+200C is dropped, listed word or not.
            (f"میز{Z}ها کالا{Z}های صادر{Z}شده روز{Z}ها", "میزها کالاهای صادرشده روزها"),
            (f"شرکت{Z}کننده{Z}ها", f"شرکت{Z}کننده{Z}ها"),  # after ت and ه it stays
            ("const miShavad = 1; // میشود", f"const miShavad = 1; // می{Z}شود"),
            ("کتابهاِ", f"کتاب{Z}هاِ"),  # a kasra after the word keeps it a word
        ]
        for i, (text, want) in enumerate(cases):
            self.write(f"webclient/src/c{i}.ts", text)
        self.assertEqual(self.run_tool("check").returncode, 1)
        self.assertEqual(self.run_tool("fix").returncode, 0)
        for i, (text, want) in enumerate(cases):
            with open(os.path.join(self.root, f"webclient/src/c{i}.ts"), encoding="utf-8") as f:
                self.assertEqual(f.read(), want, text)
        self.assertEqual(self.run_tool("check").returncode, 0)
        again = self.run_tool("fix")
        self.assertIn("0 words in 0 places", again.stderr)

    def test_skipped_places_and_file_names(self):
        self.write("webdist/assets/index.js", "میشود")
        self.write("node_modules/x/a.js", "میشود")
        self.write("tournaments/stored_cups.inc", "میشود")
        self.write("backoffice/data.bin", "میشود")
        self.assertEqual(self.run_tool("check").returncode, 0)
        self.write("docs/کتابها.md", "")
        self.write(f"docs/میز{Z}ها.md", "")
        self.assertEqual(self.run_tool("fix").returncode, 0)
        self.assertTrue(os.path.exists(os.path.join(self.root, f"docs/کتاب{Z}ها.md")))
        self.assertTrue(os.path.exists(os.path.join(self.root, "docs/میزها.md")))

    def test_suggest_names_unreviewed_words_only(self):
        kept = os.path.join(self.root, "kept.txt")
        with open(kept, "w", encoding="utf-8") as f:
            f.write("# reviewed\nمیزی\n")
        self.write("webclient/src/a.ts", f"میروند میزی میشود می{Z}روند قلمها")
        out = subprocess.run([sys.executable, os.path.join(HERE, "spelling.py"), "suggest", "--root", self.root,
                              "--words", self.words, "--kept", kept], capture_output=True, text=True)
        self.assertEqual(out.returncode, 0)
        self.assertEqual([line.split("\t")[0] for line in out.stdout.splitlines()], sorted(["قلمها", "میروند"]))

    def test_list_faults_refused(self):
        for bad in [f"میشود\tمیشود\n", f"میشود\tمی{Z}شوند\n", f"میشود\tمی{Z}شود\nمیشود\tمی{Z}شود\n",
                    f"ميشود\tمي{Z}شود\n", f"میزها\tمیز{Z}ها\n"]:
            with open(self.words, "w", encoding="utf-8") as f:
                f.write(bad)
            with self.assertRaises(SystemExit, msg=bad):
                spelling.load(self.words)

    def test_house_list_loads(self):
        pairs = spelling.load()
        self.assertGreater(len(pairs), 0)


if __name__ == "__main__":
    unittest.main()
