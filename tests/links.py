"""Every relative link of the Markdown files given resolves: the file it
names exists beside the page, and an anchor names a heading of the page
it points to, as a Markdown renderer makes anchors of headings.  A page
they link is checked in turn, and the pages it links, so a page reached
only through the README is checked where the README is.

    python3 links.py FILE.md...
"""
import os
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^(```|~~~)")


def prose(path):
    """The lines of a page outside its code blocks."""
    inside = False
    with open(path, encoding="utf-8") as page:
        lines = page.readlines()
    for line in lines:
        if FENCE.match(line):
            inside = not inside
        elif not inside:
            yield line


def anchors(path):
    """The anchors of a page's headings: lower case, punctuation dropped,
    spaces made hyphens, a repeated one numbered."""
    seen, found = {}, set()
    for line in prose(path):
        heading = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not heading:
            continue
        text = re.sub(r"[`*_]", "", heading.group(1)).lower()
        slug = re.sub(r"[^\w\- ]", "", text).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        found.add(slug if n == 0 else "%s-%d" % (slug, n))
    return found


def links(page):
    """Each relative link of a page: its target as written, and the path
    it names (the page itself for an anchor alone)."""
    folder = os.path.dirname(page)
    for line in prose(page):
        for target in LINK.findall(line):
            if re.match(r"^[a-z]+:", target):
                continue  # another site's, or mail
            name = target.partition("#")[0]
            yield target, os.path.normpath(os.path.join(folder, name)) if name else page


def broken(page):
    for target, path in links(page):
        anchor = target.partition("#")[2]
        if not os.path.exists(path):
            yield "%s: %s: no such file" % (page, target)
        elif anchor and path.endswith(".md") and anchor not in anchors(path):
            yield "%s: %s: no such heading" % (page, target)


def reached(pages):
    """The pages given and every Markdown page they link, at any depth,
    each once."""
    seen, todo = set(), [os.path.normpath(page) for page in pages]
    while todo:
        page = todo.pop(0)
        if page in seen:
            continue
        seen.add(page)
        yield page
        todo += [path for _, path in links(page) if path.endswith(".md") and os.path.isfile(path)]


def main(pages):
    problems = [problem for page in reached(pages) for problem in broken(page)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
