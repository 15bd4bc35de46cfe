#!/usr/bin/env python3
"""The Group Policy template against the service's own settings.

    admx_test.py SOURCEDIR

The value names and the policy key are read from the service's
tools/win32/settings.h, so a setting renamed there and not here fails.
The template is checked as Group Policy reads it: well-formed XML, every
policy a machine's under the policy key, its values exactly the service's,
every string and presentation it refers to defined in the ADML, every
id unique.  Then the check itself is shown to catch each fault on a copy
of the template spoiled on purpose."""

import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

NS = "{http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions}"

# What each of the service's values is: its element in the template.
KINDS = {
    "LOGDIR": ("text", None),
    "SHARE": ("text", None),
    "SHAREWAIT": ("decimal", (0, 3600)),
}


def settings(header):
    """The value names (VALUE_*) and the policy key (POLICY_KEY) that
    settings.h declares."""
    strings = {}
    for name, text in re.findall(r'static\s+const\s+wchar_t\s+(\w+)\s*\[\s*\]\s*=\s*L"((?:[^"\\]|\\.)*)"\s*;', header):
        strings[name] = re.sub(r"\\(.)", r"\1", text)
    names = {text for name, text in strings.items() if name.startswith("VALUE_")}
    return names, strings.get("POLICY_KEY")


def problems(admx_text, adml_text, names, policy_key):
    """What is wrong with the template, each a line; none when all is well."""
    found = []
    try:
        admx = ET.fromstring(admx_text)
        adml = ET.fromstring(adml_text)
    except ET.ParseError as error:
        return [f"not well-formed: {error}"]
    if admx.tag != NS + "policyDefinitions":
        found.append(f"the ADMX's root is {admx.tag}")
    if adml.tag != NS + "policyDefinitionResources":
        found.append(f"the ADML's root is {adml.tag}")

    target = admx.find(f"{NS}policyNamespaces/{NS}target")
    if target is None or not target.get("prefix") or not target.get("namespace"):
        found.append("no target namespace")
    resources = admx.find(f"{NS}resources")
    if resources is None or not resources.get("minRequiredRevision"):
        found.append("no resources minRequiredRevision")
    elif float(adml.get("revision", "0")) < float(resources.get("minRequiredRevision")):
        found.append("the ADML's revision is below the ADMX's minRequiredRevision")

    # Every id and name unique among its kind, as Group Policy keys them:
    # policies, categories, supportedOn definitions, the policies'
    # elements (all of them together), strings, presentations.
    for where, root in (("ADMX", admx), ("ADML", adml)):
        seen = set()
        inside = {child: parent for parent in root.iter() for child in parent}
        for element in root.iter():
            for attribute in ("id", "name"):
                value = element.get(attribute)
                if value is None:
                    continue
                kind = "element" if inside.get(element) is not None and inside[element].tag == NS + "elements" \
                    else element.tag
                if (kind, value) in seen:
                    found.append(f"{where}: {attribute} {value} twice")
                seen.add((kind, value))

    strings = {s.get("id") for s in adml.iter(NS + "string")}
    presentations = {p.get("id"): p for p in adml.iter(NS + "presentation")}
    for element in admx.iter():
        for value in element.attrib.values():
            for kind, ref in re.findall(r"\$\((\w+)\.([^)]*)\)", value):
                if kind == "string" and ref not in strings:
                    found.append(f"$(string.{ref}) is not in the ADML")
                elif kind == "presentation" and ref not in presentations:
                    found.append(f"$(presentation.{ref}) is not in the ADML")
                elif kind not in ("string", "presentation"):
                    found.append(f"$({kind}.{ref}): no such reference")

    categories = {c.get("name") for c in admx.iter(NS + "category")}
    supported = {d.get("name") for d in admx.iter(NS + "definition")}
    if not supported:
        found.append("no supportedOn definitions")
    values = []
    for policy in admx.iter(NS + "policy"):
        name = policy.get("name")
        if policy.get("class") != "Machine":
            found.append(f"{name}: class {policy.get('class')}, not Machine")
        if policy.get("key") != policy_key:
            found.append(f"{name}: key {policy.get('key')}")
        for tag in ("displayName", "explainText"):
            if not re.fullmatch(r"\$\(string\.[^)]+\)", policy.get(tag, "")):
                found.append(f"{name}: no {tag} string")
        parent = policy.find(NS + "parentCategory")
        if parent is None or parent.get("ref") not in categories:
            found.append(f"{name}: not in a category of the template")
        on = policy.find(NS + "supportedOn")
        if on is None or on.get("ref") not in supported:
            found.append(f"{name}: supportedOn no definition of the template")
        if policy.get("valueName"):
            found.append(f"{name}: a value of the policy's own, {policy.get('valueName')}")
        shown = presentations.get(re.sub(r"^\$\(presentation\.(.*)\)$", r"\1", policy.get("presentation", "")))
        shown_ids = {e.get("refId") for e in shown.iter() if e.get("refId")} if shown is not None else set()
        elements = policy.find(NS + "elements")
        for element in [] if elements is None else list(elements):
            kind = element.tag[len(NS):]
            value = element.get("valueName")
            values.append(value)
            if element.get("key", policy_key) != policy_key:
                found.append(f"{name}: {value} under {element.get('key')}")
            if element.get("id") not in shown_ids:
                found.append(f"{name}: {element.get('id')} not presented")
            want = KINDS.get(value)
            if want is None:
                continue
            if kind != want[0]:
                found.append(f"{name}: {value} is a {kind}, not a {want[0]}")
            if want[1] is not None:
                bounds = (int(element.get("minValue", "0")), int(element.get("maxValue", "-1")))
                if bounds != want[1]:
                    found.append(f"{name}: {value} from {bounds[0]} to {bounds[1]}, not {want[1][0]} to {want[1][1]}")
        for ref in shown_ids - {e.get("id") for e in ([] if elements is None else elements)}:
            found.append(f"{name}: presents {ref}, which it has not")
    if sorted(values) != sorted(names):
        found.append(f"the values set are {sorted(values)}, the service reads {sorted(names)}")
    return found


def main():
    source = Path(sys.argv[1])
    admx_path = source / "dist/windows/tarvel.admx"
    adml_path = source / "dist/windows/en-US/tarvel.adml"
    names, policy_key = settings((source / "tools/win32/settings.h").read_text())
    failed = 0

    def fail(message):
        nonlocal failed
        print(f"FAIL: {message}")
        failed += 1

    if names != set(KINDS):
        fail(f"settings.h names {sorted(names)}, the template's values are {sorted(KINDS)}")
    if not policy_key:
        fail("settings.h has no POLICY_KEY")
        return 1

    if shutil.which("xmllint"):
        for path in (admx_path, adml_path):
            run = subprocess.run(["xmllint", "--noout", str(path)], capture_output=True, text=True)
            if run.returncode != 0:
                fail(f"xmllint {path.name}: {run.stderr.strip()}")
    else:
        print("xmllint not found: well-formed by Python's parser alone")

    admx_text, adml_text = admx_path.read_text(), adml_path.read_text()
    for problem in problems(admx_text, adml_text, names, policy_key):
        fail(problem)

    # Each fault, made in a copy: the check must name it.
    share_wait = 'valueName="SHAREWAIT"'
    spoiled = [
        ("a value misspelled", "admx", 'valueName="SHARE"', 'valueName="SHARES"', "the values set"),
        ("a value twice", "admx", share_wait, 'valueName="SHARE"', "the values set"),
        ("another key", "admx", 'key="Software\\Policies\\tarvel"', 'key="Software\\tarvel"', "key Software\\tarvel"),
        ("an element's own key", "admx", share_wait, share_wait + ' key="Software\\tarvel"', "under Software\\tarvel"),
        ("a user's policy", "admx", 'class="Machine"', 'class="User"', "not Machine"),
        ("a string not defined", "adml", 'id="ShareWait_Help"', 'id="ShareWait_Explain"', "$(string.ShareWait_Help)"),
        ("a presentation not defined", "adml", 'presentation id="Share"', 'presentation id="Shares"',
         "$(presentation.Share)"),
        ("an element not presented", "adml", 'refId="Share_Folder"', 'refId="Share_Path"', "not presented"),
        ("an id twice", "admx", 'id="Share_Folder"', 'id="LogDir_Folder"', "id LogDir_Folder twice"),
        ("a string id twice", "adml", 'id="Share"', 'id="LogDir"', "id LogDir twice"),
        ("the wait's bound", "admx", 'maxValue="3600"', 'maxValue="36000"', "not 0 to 3600"),
        ("the wait as text", "admx", '<decimal id="ShareWait_Seconds"', '<text id="ShareWait_Seconds"', "not a decimal"),
        ("no category", "admx", '<parentCategory ref="Category_tarvel"/>', '<parentCategory ref="Other"/>',
         "not in a category"),
        ("an unknown support", "admx", '<supportedOn ref="SUPPORTED_Windows10"/>', '<supportedOn ref="Other"/>',
         "supportedOn no definition"),
        ("a newer ADML needed", "admx", 'minRequiredRevision="1.0"', 'minRequiredRevision="2.0"', "revision"),
        ("not well-formed", "adml", "</stringTable>", "</stringtable>", "not well-formed"),
    ]
    for what, which, old, new, said in spoiled:
        text = admx_text if which == "admx" else adml_text
        if old not in text:
            fail(f"{what}: the template has no {old}")
            continue
        copy = text.replace(old, new, 1)
        got = problems(copy, adml_text, names, policy_key) if which == "admx" else problems(
            admx_text, copy, names, policy_key)
        if not any(said in problem for problem in got):
            fail(f"{what}: not caught ({got})")

    if failed:
        print(f"{failed} checks failed")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
