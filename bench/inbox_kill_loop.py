#!/usr/bin/env python3
"""Incoming SMS under kills: `tavrilo inbox --store` is killed with SIGKILL at random moments while the local
incoming-SMS service holds unread messages, then run to the end, and every message is accounted for.

    tests/store/run-with-keyring.sh python3 bench/inbox_kill_loop.py BUILD [--kills N] [--seed S] [--filers K]
                                                                        [--big N]

Each round injects messages (now and then thousands, so that an answer takes a while to arrive; now and then
the same text from the same number at the same second twice), starts K filers at once and kills one of them at
a random moment. What the service marked read in a round whose kill came while an answer was on its way (the
spool then holds the killed filer's temporary answer: empty while the service was still composing it, partial
while its bytes arrived) may be lost in that receive window: the service sent it, this computer had not
received it. Everything else must be filed exactly once.

Prints the counts and exits non-zero when a message was lost outside the receive window, filed twice, or filed
malformed.
"""

import argparse
import collections
import email
import email.policy
import glob
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

SUBJECT = "Tavrilo - Gelen mesaj"


class Center:
    def __init__(self, build, root):
        self.proc = subprocess.Popen(
            [os.path.join(build, "bin", "smscenter"), "--data", os.path.join(root, "center"), "--admin"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.base = "http://" + self.proc.stdout.readline().split()[-1]
        self.token = self.proc.stdout.readline().split()[-1]

    def inject(self, gsmno, text, msgdate):
        query = urllib.parse.urlencode({"user": "demo", "gsmno": gsmno, "msgdate": msgdate})
        request = urllib.request.Request(self.base + "/admin/inject?" + query, data=text.encode(),
                                         headers={"X-Admin-Token": self.token})
        urllib.request.urlopen(request, timeout=30).read()

    def read_messages(self):
        body = ("<ColvaneMain><UserName>demo</UserName><PassWord>demo123</PassWord><Action>0</Action>"
                "<List>REC READ</List></ColvaneMain>")
        answer = urllib.request.urlopen(self.base + "/colvane.asp", data=body.encode(), timeout=60).read()
        return messages_of(answer.decode())

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)


def messages_of(answer):
    if not answer.startswith("<"):
        return collections.Counter()
    root = ET.fromstring(answer)
    numbers = [e.text or "" for e in root.iter("gsmno")]
    bodies = [e.text or "" for e in root.iter("msgbody")]
    dates = [e.text or "" for e in root.iter("msgdate")]
    return collections.Counter(zip(numbers, bodies, dates))


def filed_messages(store):
    """The items of "SMS Inbox": a counter of (number, text, date), and how many were malformed."""
    found, malformed = collections.Counter(), 0
    folder = os.path.join(store, "Inbox", "SMS Inbox")
    for path in glob.glob(os.path.join(folder, "new", "*")) + glob.glob(os.path.join(folder, "cur", "*")):
        with open(path, "rb") as f:
            message = email.message_from_binary_file(f, policy=email.policy.default)
        try:
            body = message.get_body(("plain",)).get_content().replace("\r\n", "\n")
            if body.endswith("\n"):  # the line break that ends the file's last line
                body = body[:-1]
            first, second, empty, fourth = body.split("\n", 3)
            if (str(message["subject"]) != SUBJECT or not first.startswith("Kimden : ") or
                    not second.startswith("Tarih : ") or empty or not fourth.startswith("Mesaj : ")):
                raise ValueError(body)
            found[(first[9:], fourth[8:], second[8:])] += 1
        except Exception:
            malformed += 1
    return found, malformed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--kills", type=int, default=100)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--filers", type=int, default=1)
    parser.add_argument("--big", type=int, default=4000, help="messages of every seventh round")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    tavrilo = os.path.join(os.path.abspath(args.build), "bin", "tavrilo")

    root = tempfile.mkdtemp(prefix="tavrilo-kill-loop-")
    center = Center(os.path.abspath(args.build), root)
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(root, "data"), TAVRILO_COLVANE_URL=center.base)
    store = os.path.join(root, "store")
    spool = os.path.join(root, "data", "tavrilo", "inbox-spool")
    try:
        # The database is made on first use; the account as the settings dialog leaves it.
        subprocess.run([tavrilo, "inbox"], env=env, capture_output=True)
        db = sqlite3.connect(os.path.join(root, "data", "tavrilo", "bronteks.db"))
        for name, value in (("flg_interaktif_kullan", "1"), ("interaktif_kullanici", "demo"),
                            ("interaktif_sifre", "demo123")):
            db.execute("UPDATE tbl_param SET deger = ? WHERE parametre = ?", (value, name))
        db.commit()
        db.close()
        first = subprocess.run([tavrilo, "inbox", "--store", store], env=env, capture_output=True, text=True)
        if first.returncode != 0:
            sys.exit("the first poll failed: " + first.stderr)

        injected = collections.Counter()
        window = collections.Counter()  # read in rounds whose kill came while an answer arrived
        before_first_byte = collections.Counter()  # of those, rounds where no byte of it had arrived yet
        read_before = collections.Counter()
        kills = cut_rounds = serial = 0
        started = time.monotonic()
        for round_ in range(args.kills):
            count = rng.choice([1, 5, 40, 200, 400, args.big // 2]) if round_ % 7 else args.big
            for _ in range(count):
                serial += 1
                text = f"İleti {serial} çğıöşü ÇĞİÖŞÜ " + "x" * rng.randrange(0, 120)
                if injected and rng.random() < 0.1:
                    number, text, date = last  # the same message again, as a second SMS
                else:
                    number, date = f"53{rng.randrange(10**8):08d}", "13.12.2026 10:00:00"
                center.inject(number, text, date)
                injected[(number, text, date)] += 1
                last = (number, text, date)
            filers = [subprocess.Popen([tavrilo, "inbox", "--store", store, "--wait", "30"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                      for _ in range(args.filers)]
            time.sleep(rng.uniform(0.0, 0.6 if count < 1000 else 1.5))
            victim = rng.choice(filers)
            arriving = []
            if victim.poll() is None:
                # Stopped first: it still holds the spool's lock, so no other filer recovers (renames or
                # removes) its temporary answer while it is looked at.
                victim.send_signal(signal.SIGSTOP)
                _, status = os.waitpid(victim.pid, os.WUNTRACED)
                if os.WIFSTOPPED(status):
                    # The filer's answer was arriving: its temporary answer is there, as the kill leaves it.
                    arriving = [os.path.getsize(p)
                                for p in glob.glob(os.path.join(spool, f".tmp-{victim.pid}-*-incoming"))]
                    victim.send_signal(signal.SIGKILL)
                    kills += 1
                else:
                    victim.returncode = os.waitstatus_to_exitcode(status)
            victim.wait()
            for other in filers:
                other.wait(timeout=120)
            read_now = center.read_messages()
            if arriving:
                cut_rounds += 1
                window += read_now - read_before
                if all(size == 0 for size in arriving):
                    before_first_byte += read_now - read_before
            read_before = read_now

        # No more kills: the leftovers are filed.
        for _ in range(3):
            done = subprocess.run([tavrilo, "inbox", "--store", store], env=env, capture_output=True, text=True)
            if done.returncode == 0:
                break
        filed, malformed = filed_messages(store)
        read = center.read_messages()
        lost = read - filed
        lost_outside = lost - window
        duplicated = filed - injected
        rejected = len(glob.glob(os.path.join(spool, "rejected", "*")))
        print(f"rounds {args.kills} filers {args.filers} kills {kills} (during a receive {cut_rounds}) "
              f"seconds {time.monotonic() - started:.1f}")
        print(f"injected {sum(injected.values())} read {sum(read.values())} filed {sum(filed.values())} "
              f"unread {sum((injected - read).values())}")
        print(f"lost in the receive window {sum((lost & window).values())} (before its first byte arrived "
              f"{sum((lost & before_first_byte).values())}) lost outside it "
              f"{sum(lost_outside.values())} duplicated {sum(duplicated.values())} malformed {malformed} "
              f"answers kept in rejected/ {rejected}")
        return 1 if lost_outside or duplicated or malformed else 0
    finally:
        center.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
