#!/usr/bin/env python3
"""Cases for check_goals.py: each runs the real script on a goals file and
figure output and checks its exit status and the lines it names."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_goals.py")

CASES = [
    # name, goals, figure output, exit status, lines expected in the report
    ("at most met", "a_ms le 5\n", "figure a_ms 4.9 ms\n", 0, ["ok     a_ms 4.9 ms (goal <= 5)"]),
    ("at most equal is met", "a_ms le 5\n", "figure a_ms 5 ms\n", 0, ["ok     a_ms 5 ms"]),
    ("at most exceeded", "a_ms le 5\n", "figure a_ms 5.1 ms\n", 1, ["SHORT  a_ms 5.1 ms", "a_ms"]),
    ("at least met", "b_per_s ge 1000000\n", "figure b_per_s 2350000 events/s\n", 0, ["ok     b_per_s"]),
    ("at least short", "b_per_s ge 1000000\n", "figure b_per_s 999999 events/s\n", 1, ["SHORT  b_per_s"]),
    ("goal without figure", "a_ms le 5\nc_x ge 1.5\n", "figure a_ms 1 ms\n", 1, ["MISSING c_x", "not met: c_x"]),
    ("figure without goal is ignored", "a_ms le 5\n", "figure a_ms 1 ms\nfigure z 9 x\n", 0, ["all 1 goals met"]),
    ("comments and blank lines", "# head\n\na_ms le 5  # why\n", "figure a_ms 1 ms\n", 0, ["all 1 goals met"]),
    ("other output lines ignored", "a_ms le 5\n", "== prog\nnot a figure a_ms 99\nfigure a_ms 2 ms\n", 0, ["ok     a_ms 2"]),
    ("last value of a repeated figure", "a_ms le 5\n", "figure a_ms 1 ms\nfigure a_ms 7 ms\n", 1, ["SHORT  a_ms 7"]),
    ("value that is not a number", "a_ms le 5\n", "figure a_ms nan ms\n", 1, ["SHORT  a_ms"]),
    ("unreadable value in output", "a_ms le 5\n", "figure a_ms fast ms\n", 1, ["SHORT  a_ms"]),
    ("two short, both named", "a le 1\nb ge 2\n", "figure a 3 ms\nfigure b 1 x\n", 1, ["2 of 2 goals not met: a b"]),
    ("bad relation", "a_ms lt 5\n", "figure a_ms 1 ms\n", 2, []),
    ("bad goal value", "a_ms le five\n", "figure a_ms 1 ms\n", 2, []),
    ("missing goal value", "a_ms le\n", "figure a_ms 1 ms\n", 2, []),
]


class CheckGoals(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, goals, figures, status, expected in CASES:
                with self.subTest(name):
                    goals_path = os.path.join(folder, "goals.txt")
                    with open(goals_path, "w", encoding="utf-8") as f:
                        f.write(goals)
                    run = subprocess.run([sys.executable, SCRIPT, goals_path], input=figures,
                                         capture_output=True, text=True, check=False)
                    self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                    for line in expected:
                        self.assertIn(line, run.stdout)

    def test_figures_from_a_file(self):
        with tempfile.TemporaryDirectory() as folder:
            goals_path = os.path.join(folder, "goals.txt")
            out_path = os.path.join(folder, "out.txt")
            with open(goals_path, "w", encoding="utf-8") as f:
                f.write("a_ms le 5\n")
            with open(out_path, "w", encoding="utf-8") as f:
                f.write("figure a_ms 9 ms\n")
            run = subprocess.run([sys.executable, SCRIPT, goals_path, out_path],
                                 capture_output=True, text=True, check=False)
            self.assertEqual(run.returncode, 1)
            self.assertIn("SHORT  a_ms 9 ms", run.stdout)

    def test_shipped_goals_file_reads(self):
        goals = os.path.join(os.path.dirname(SCRIPT), "..", "goals.txt")
        run = subprocess.run([sys.executable, SCRIPT, goals], input="", capture_output=True,
                             text=True, check=False)
        self.assertNotEqual(run.returncode, 2, run.stderr)


if __name__ == "__main__":
    unittest.main()
