"""The command's and the server's answers to a table of questions, word for word as kept.

usage: answers_test.py TRAJECTORY FAKE_GNUPLOT CASES EXPECTED [--update]

Each case of CASES is run (the command in an empty directory with a stand-in gnuplot, or a GET to
a server it starts on a free loopback port) and its status, output and picture script compared
with EXPECTED. With --update, EXPECTED is written from the answers instead: for a change of
behaviour made on purpose, reviewed in the diff.
"""
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request


def run_command(program, fake_gnuplot, args):
    scratch = tempfile.mkdtemp(prefix='answers-')
    try:
        script = os.path.join(scratch, 'script.gp')
        env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'LANG': 'C.UTF-8',
               'GNUPLOT': fake_gnuplot, 'CAPTURE': script}
        done = subprocess.run([program] + args, cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=300)
        answer = {'status': done.returncode, 'stdout': done.stdout.decode('utf-8', 'replace'),
                  'stderr': done.stderr.decode('utf-8', 'replace')}
        if os.path.exists(script):
            with open(script, encoding='utf-8', errors='replace') as f:
                answer['script'] = f.read()
        for key in list(answer):
            if isinstance(answer[key], str):
                answer[key] = answer[key].replace(scratch, 'DIR').replace(fake_gnuplot, 'GNUPLOT')
        return answer
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


class server:
    def __init__(self, program, fake_gnuplot):
        env = dict(os.environ, GNUPLOT=fake_gnuplot, LANG='C.UTF-8')
        self.process = subprocess.Popen([program, 'serve', '--port', '0'], stdout=subprocess.PIPE,
                                        stdin=subprocess.DEVNULL, env=env, text=True)
        first = self.process.stdout.readline()
        match = re.fullmatch(r'Serving on (http://127\.0\.0\.1:\d+)/ \(Ctrl-C stops\)\n', first)
        if not match:
            self.process.kill()
            raise RuntimeError(f'unexpected first line from serve: {first!r}')
        self.base = match.group(1)

    def get(self, target):
        try:
            with urllib.request.urlopen(self.base + target, timeout=120) as reply:
                status, kind, body = reply.status, reply.headers.get('Content-Type'), reply.read()
        except urllib.error.HTTPError as e:
            status, kind, body = e.code, e.headers.get('Content-Type'), e.read()
        return {'status': status, 'content_type': kind, 'body': body.decode('utf-8', 'replace')}

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def read_cases(path):
    cases = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if line and not line.startswith('#'):
                kind, _, rest = line.partition(' ')
                if kind not in ('cmd', 'api'):
                    raise RuntimeError(f'{path}: not a case: {line!r}')
                cases.append(line)
    return cases


def main():
    program, fake_gnuplot, cases_path, expected_path = sys.argv[1:5]
    update = sys.argv[5:] == ['--update']
    cases = read_cases(cases_path)
    if len(set(cases)) != len(cases):
        raise RuntimeError('a case is listed twice')
    answers = {}
    served = server(program, fake_gnuplot)
    try:
        for case in cases:
            kind, _, rest = case.partition(' ')
            answers[case] = run_command(program, fake_gnuplot, shlex.split(rest)) if kind == 'cmd' \
                else served.get(rest)
    finally:
        served.stop()
    if update:
        with open(expected_path, 'w', encoding='utf-8') as f:
            json.dump(answers, f, indent=1, ensure_ascii=False)
            f.write('\n')
        print(f'{len(answers)} answers kept')
        return 0
    with open(expected_path, encoding='utf-8') as f:
        expected = json.load(f)
    differ = 0
    for case in cases:
        if case not in expected:
            print(f'FAIL {case}: no answer kept (run with --update)')
            differ += 1
            continue
        for key in sorted(set(expected[case]) | set(answers[case])):
            want, got = expected[case].get(key), answers[case].get(key)
            if want != got:
                print(f'FAIL {case}: {key} differs\n--- kept\n{want}\n--- now\n{got}')
                differ += 1
    print(f'{len(cases) - differ} of {len(cases)} cases answered as kept' if differ else
          f'all {len(cases)} cases answered as kept')
    return 1 if differ else 0


if __name__ == '__main__':
    sys.exit(main())
