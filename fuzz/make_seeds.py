#!/usr/bin/env python3
"""Writes the seeds of session_file_fuzz, state_line_fuzz and states_reader_fuzz into
fuzz/seeds/<target>/: valid inputs of many kinds (every table of the program, tables of the
shipped files embedded whole, optional fields present and absent, awkward reals, blanks), so that
the fuzzers start from deep inside each format. Run once from anywhere; the output is kept in git.
  fuzz/make_seeds.py
"""

import json
import pathlib
import shutil
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SEEDS = ROOT / "fuzz" / "seeds"

BUILT_IN = ["Sinai", "Stadium", "RoundRect", "Annular", "Triangle", "Petaloid", "NoHoles"]
SHIPPED = sorted(p.stem for p in (ROOT / "tables").glob("*.json"))

# Reals as a file or a line may write them: shortest forms, exponents, signs, the extremes of a
# double, and forms the reader takes that the writer never gives.
REALS = ["0.5", "-0.25", "0.1", "0.3333333333333333", "-0.0", "5e-324", "2.2250738585072014e-308",
         "1.7976931348623157e+308", "-1e-300", "1e+21", "123456789012345680", "0.30000000000000004",
         "1E5", "+2", ".5", "5.", "-7.25e-3", "0"]
# Those that are JSON numbers too, for session files, where a whole number must be one that a
# double holds exactly.
JSON_REALS = [r + ".0" if r == "123456789012345680" else r for r in REALS
              if r[0] != "+" and r[0] != "." and r[-1] != "."]


def write(target, name, text):
    folder = SEEDS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(text.encode("utf-8") if isinstance(text, str) else text)


def session(table, radius="0.0", initial=("0.5", "0.5", "0.1", "0.05"), current=None,
            bounces="0", elapsed="0.0", wait="10", fade=None, indent="  ", order=None):
    """A session file's text, numbers written as given."""
    fields = [("format", '"tarvel-session"'), ("version", "1"), ("table", table),
              ("radius", radius), ("initial", "[" + ", ".join(initial) + "]"),
              ("current", "[" + ", ".join(current or initial) + "]"), ("bounces", bounces),
              ("elapsed", elapsed), ("wait", wait)]
    if fade is not None:
        fields.append(("fade", fade))
    if order:
        fields = [fields[i] for i in order]
    if indent is None:
        return "{" + ",".join(f'"{k}":{v}' for k, v in fields) + "}"
    body = (",\n" + indent).join(f'"{k}": {v}' for k, v in fields)
    return "{\n" + indent + body + "\n}\n"


def embedded(path, indent):
    """A table file's object as the value of "table": re-indented one level, or compact."""
    table = json.loads(path.read_text(encoding="utf-8"))
    if indent is None:
        return json.dumps(table, ensure_ascii=False, separators=(",", ":"))
    return json.dumps(table, ensure_ascii=False, indent=2).replace("\n", "\n  ")


def session_seeds():
    target = "session_file_fuzz"
    n = 0

    def add(text):
        nonlocal n
        write(target, f"session{n:02d}.tarvel", text)
        n += 1

    for i, name in enumerate(BUILT_IN + SHIPPED):
        add(session(json.dumps(name), radius=["0.0", "0.03", "0.1"][i % 3],
                    fade=["true", None, "false"][i % 3]))
    # Tables of the program under their full names, which the reader takes too.
    for path in sorted((ROOT / "tables").glob("*.json"))[:3]:
        name = json.loads(path.read_text(encoding="utf-8"))["name"]
        add(session(json.dumps(name, ensure_ascii=False)))
    for i, path in enumerate(sorted((ROOT / "tables").glob("*.json"))):
        add(session(embedded(path, "  "), radius="0.01", fade="true" if i % 2 else None,
                    current=("-0.1", "0.2", "0.7071067811865476", "-0.7071067811865475"),
                    bounces=str(1000 * i), elapsed=str(12.5 * i)))
        add(session(embedded(path, None), indent=None, order=[8, 2, 0, 7, 1, 3, 4, 6, 5]))
    # Mid-orbit sessions with awkward reals in every place.
    for i in range(12):
        r = [JSON_REALS[(i + k) % len(JSON_REALS)] for k in range(9)]
        radius = r[0].lstrip("+-") if i % 2 else "0.0"
        add(session(json.dumps(BUILT_IN[i % len(BUILT_IN)]), radius=radius, initial=r[1:5],
                    current=r[5:9], bounces=["1", "777", "9223372036854775807"][i % 3],
                    elapsed=["0.0", "1e+300", "3.5", "5e-324"][i % 4],
                    wait=["0", "10", "2147483647", "250"][i % 4],
                    fade=["true", "false", None][i % 3]))
    # Whole numbers where reals go, and a file of no blanks at all.
    add(session('"Annular"', radius="0", initial=("1", "-1", "0", "2"), elapsed="0"))
    add(session('"Sinai"', indent=None, fade="true"))
    add(session('"Triangle"', indent="\t", order=[0, 1, 2, 3, 4, 5, 6, 7, 8]))
    return n


def line_seeds():
    target = "state_line_fuzz"
    lines = ["Sinai,0,0.5,0.5,0.1,0.05", "0.5,0.5,0.1,0.05", " 1, -2.5 ,3e-3,\t+4\n",
             "Mushroom (cap radius 1, stem 0.5 x 1) , 0.05,1,2,3,4",
             "Stadium,0.30000000000000004,0.3333333333333333,-0,5e-324,-1e+300",
             "Annular,0.1,-0.0,0.0,1E-5,+2", "\tRoundRect\t,\t0.25\t,.5,5.,-.5,-5.\r\n",
             "a,b,c,0,1,2,3,4", "Ellipse (semi-axes 1 x 0.6),0,0,0,1,0",
             "NoHoles,1.7976931348623157e+308,-1.7976931348623157e+308,2.2250738585072014e-308,"
             "-2.2250738585072014e-308,4.9406564584124654e-324",
             "0,0,0,0", "-0,-0,-0,-0", "1e21,1e+21,1E21,1E+021",
             "  Petaloid  ,  0  ,  0.125  ,  -0.125  ,  0.75  ,  -0.5  "]
    for name in BUILT_IN + SHIPPED:
        lines.append(f"{name},0.01,0.1,-0.2,0.6,0.8")
    for i in range(10):
        r = [REALS[(3 * i + k) % len(REALS)] for k in range(5)]
        lines.append(",".join(r[1:]) if i % 2 else BUILT_IN[i % 7] + "," + ",".join(r))
    for n, line in enumerate(lines):
        write(target, f"line{n:02d}", line)
    return len(lines)


def states_seeds():
    target = "states_reader_fuzz"
    files = ["0.5,0.5,0.1,0.05\n", "0.5,0.5,0.1,0.05",
             "0.5,0.5,0.1,0.05\n\n  \t\n-0.5, 0.25 ,1e-05,-2\r\n\r\n0,0,0,0",
             "", "\n\n", " \r\n", "1,2,3,4\r\n5,6,7,8\r\n",
             "\t0.1\t,\t0.2\t,\t0.3\t,\t0.4\t\n"]
    for i in range(16):
        rows = []
        for k in range(1 + i % 5):
            r = [REALS[(i + 2 * k + j) % len(REALS)] for j in range(4)]
            rows.append(",".join(r) if (i + k) % 3 else " , ".join(r))
            if (i + k) % 4 == 0:
                rows.append(" \t")
        end = ["\n", "\r\n"][i % 2]
        files.append(end.join(rows) + (end if i % 3 else ""))  # some without a last line end
    files.append("".join(f"{k / 64},{-k / 128},{0.5 + k / 1024},{1 - k / 256}\n"
                         for k in range(40)))
    # Lines of the longest length taken (orbit::kMaxStatesLineBytes, the line end not counted).
    longest = "0.5,0.5,0.1,0.05".ljust(4096)
    files.append(longest + "\n" + " ".ljust(4096) + "\n" + longest)
    files.append("1,2,3,4".ljust(4095) + "\r\n")
    for n, text in enumerate(files):
        write(target, f"states{n:02d}.csv", text)
    return len(files)


def main():
    for target in ("session_file_fuzz", "state_line_fuzz", "states_reader_fuzz"):
        shutil.rmtree(SEEDS / target, ignore_errors=True)
    counts = (session_seeds(), line_seeds(), states_seeds())
    print("seeds written: %d sessions, %d state lines, %d states files" % counts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
