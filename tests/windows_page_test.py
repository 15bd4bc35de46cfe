"""docs/windows.md against what the service is built from: its table of
events holds every event of tools/win32/messages.mc, at its level, and
no other; the registry keys and values it names are those of
tools/win32/settings.h.

    python3 windows_page_test.py SOURCE_DIR
"""
import os
import re
import sys
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
LEVELS = {"Informational": "information", "Warning": "warning", "Error": "error"}


def read(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        return f.read()


def events_built():
    """Each MessageId of the message table and the level its Severity gives."""
    found = {}
    for block in re.split(r"\n(?=MessageId=)", read("tools/win32/messages.mc")):
        ident = re.search(r"^MessageId=(\d+)", block, re.M)
        severity = re.search(r"^Severity=(\w+)", block, re.M)
        if ident and severity:
            found[int(ident.group(1))] = LEVELS[severity.group(1)]
    return found


def events_told():
    """Each row of the page's table of events: its id and level."""
    return {int(m.group(1)): m.group(2)
            for m in re.finditer(r"^\| (\d+) \| (\w+) \|", read("docs/windows.md"), re.M)}


class WindowsPage(unittest.TestCase):
    def test_every_event_at_its_level(self):
        built = events_built()
        self.assertTrue(built, "no event read from messages.mc")
        self.assertEqual(events_told(), built)

    def test_the_settings_named_as_the_service_reads_them(self):
        page = read("docs/windows.md")
        # The C strings, their \\ made one backslash.
        settings = {name: text.replace("\\\\", "\\")
                    for name, text in re.findall(r"(\w+)\[\] = L\"([^\"]+)\"", read("tools/win32/settings.h"))}
        for name, said in [("POLICY_KEY", "`HKLM\\%s`"), ("SETTINGS_KEY", "`HKLM\\%s`"),
                           ("VALUE_LOGDIR", "`%s`"), ("VALUE_SHARE", "`%s`"), ("VALUE_SHAREWAIT", "`%s`")]:
            self.assertTrue(said % settings[name] in page, "%s: %s is not on the page" % (name, said % settings[name]))


if __name__ == "__main__":
    unittest.main()
