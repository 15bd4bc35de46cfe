"""links.py on small trees of pages: what it must find broken, and what
it must let pass, in the pages given and in those they link.

    python3 links_test.py
"""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import links  # noqa: E402


def check(tree, *pages):
    """Writes TREE (path: text) into a new folder and runs links.py on
    PAGES there: its exit status and the problems it printed, with the
    folder's own path taken out."""
    with tempfile.TemporaryDirectory() as top:
        for path, text in tree.items():
            os.makedirs(os.path.dirname(os.path.join(top, path)), exist_ok=True)
            with open(os.path.join(top, path), "w", encoding="utf-8") as f:
                f.write(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = links.main([os.path.join(top, page) for page in pages])
        return status, sorted(out.getvalue().replace(top + os.sep, "").splitlines())


class Links(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("a page two links away, its link to a file that is not there",
             {"README.md": "See [Windows](docs/windows.md).\n",
              "docs/windows.md": "Back to [the README](../README.md), [the start file](../dist/start.cmd).\n"},
             ["docs/windows.md: ../dist/start.cmd: no such file"]),
            ("the same page, the file there",
             {"README.md": "See [Windows](docs/windows.md).\n",
              "docs/windows.md": "Back to [the README](../README.md), [the start file](../dist/start.cmd).\n",
              "dist/start.cmd": "@echo off\n"},
             []),
            ("an anchor into a linked page: its heading as a renderer makes it",
             {"README.md": "[The share](docs/windows.md#the-share), [GPO](docs/windows.md#across-a-domain-group-policy).\n",
              "docs/windows.md": "# On Windows\n\n## The share\n\n## Across a domain: Group Policy\n"},
             []),
            ("an anchor no heading of the linked page has, and one of the page itself",
             {"README.md": "[Shares](docs/windows.md#shares), [Cost](#cost).\n\n## Cost\n",
              "docs/windows.md": "## The share\n\n[Fast Startup](#fast-startup)\n"},
             ["README.md: docs/windows.md#shares: no such heading",
              "docs/windows.md: #fast-startup: no such heading"]),
            ("pages that link each other, each checked once",
             {"README.md": "[b](b.md) [gone](gone.png)\n", "b.md": "[a](README.md) [b](b.md)\n"},
             ["README.md: gone.png: no such file"]),
            ("a link in a code block, another site's, a linked page missing",
             {"README.md": "```\n[not a link](nowhere.md)\n```\n[site](https://example.org/x.md) [gone](gone.md)\n"},
             ["README.md: gone.md: no such file"]),
        ]
        for name, tree, problems in cases:
            with self.subTest(name):
                status, printed = check(tree, "README.md")
                self.assertEqual(printed, sorted(problems))
                self.assertEqual(status, 1 if problems else 0)

    def test_a_page_given_and_linked_is_checked_once(self):
        tree = {"README.md": "[Windows](docs/windows.md)\n", "docs/windows.md": "[gone](gone.md)\n"}
        self.assertEqual(check(tree, "README.md", "docs/windows.md"), (1, ["docs/windows.md: gone.md: no such file"]))


if __name__ == "__main__":
    unittest.main()
