#!/usr/bin/env python3
"""Times qv_relay on a large *.MSG inbox: a full scan that moves every third
message into one destination, then a second run that resumes and finds
nothing new. A program to run by hand, not a test.

    tools/bench_scan.py [--messages N] [--relay build/qv_relay]
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time

from make_demo_inbox import message

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--messages", type=int, default=5000)
    parser.add_argument("--relay", default=os.path.join(HERE, "..", "build", "qv_relay"))
    args = parser.parse_args()
    relay = os.path.abspath(args.relay)

    work = tempfile.mkdtemp(prefix="qv_bench_")
    try:
        inbox = os.path.join(work, "netmail")
        os.makedirs(inbox)
        for n in range(1, args.messages + 1):
            to = "Sysop" if n % 3 == 0 else "Point %d" % n
            with open(os.path.join(inbox, "%d.msg" % n), "wb") as out:
                out.write(message("Sender %d" % n, to, "Subject %d" % n,
                                  (2, 5030, 1, 0), (2, 5030, 7, 0), n, ["Body"]))
        with open(os.path.join(work, "relay.cfg"), "w") as cfg:
            cfg.write("NETMAIL Mnetmail\nLOG relay.log\nMOVE yes\nUSELASTREAD yes\n"
                      "USERNUMBER 1\nPRIORITY TO\nTO Sysop, Msysop\n")
        for label in ("full scan", "resume, nothing new"):
            start = time.perf_counter()
            done = subprocess.run([relay, "relay.cfg"], cwd=work, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT)
            seconds = time.perf_counter() - start
            print("%-20s %7.3f s  exit %d  %s" % (
                label, seconds, done.returncode,
                done.stdout.decode("latin-1").strip().splitlines()[-1]))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
