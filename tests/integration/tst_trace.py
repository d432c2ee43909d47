#!/usr/bin/env python3
# SPDX-License-Identifier: LGPL-2.1-or-later
"""What a trace file holds, and which files are written, for calls of the emulated service.

usage: kelaccount-emulator run -- tst_trace.py KELACCOUNT KELACCOUNT-EMULATOR
"""
import base64
import datetime
import errno
import json
import os
import pathlib
import stat
import subprocess
import sys
import tempfile
import unittest

CLIENT = EMULATOR = None
USER, PASSWORD, CONSUMER_SECRET = 'alice.of.the-trace', 'Wr0ng-and-long', 'demo-secret'
TEXT, NUMBER, LIST, OBJECT = str, (int, float), list, dict
# The fields that HAR 1.2 does not call optional.
REQUEST = {'method': TEXT, 'url': TEXT, 'httpVersion': TEXT, 'cookies': LIST, 'headers': LIST, 'queryString': LIST,
           'headersSize': NUMBER, 'bodySize': NUMBER}
RESPONSE = {'status': NUMBER, 'statusText': TEXT, 'httpVersion': TEXT, 'cookies': LIST, 'headers': LIST,
            'content': OBJECT, 'redirectURL': TEXT, 'headersSize': NUMBER, 'bodySize': NUMBER}
ENTRY = {'startedDateTime': TEXT, 'time': NUMBER, 'request': OBJECT, 'response': OBJECT, 'cache': OBJECT,
         'timings': OBJECT}
STANDARD = {*ENTRY, 'pageref', 'serverIPAddress', 'connection', 'comment'}


class Trace(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return pathlib.Path(self.folder.name, name)

    def client(self, *arguments, secrets='', environment=None):
        given = dict(os.environ, KELACCOUNT_CONSUMER_KEY='demo-key', KELACCOUNT_CONSUMER_SECRET=CONSUMER_SECRET,
                     **(environment or {}))
        return subprocess.run([CLIENT, '--password-fd', '0', *map(str, arguments)], env=given, input=secrets,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)

    def order(self, *arguments):
        subprocess.run([EMULATOR, *arguments], check=True, stdout=subprocess.DEVNULL)

    def fields(self, value, expected):
        for name, kind in expected.items():
            self.assertIn(name, value)
            self.assertIsInstance(value[name], kind, name)

    def entries(self, name):
        """The entries of a HAR file, all of which are as the format wants them."""
        log = json.loads(self.path(name).read_text(encoding='utf-8'))['log']
        self.assertEqual(log['version'], '1.2')
        self.fields(log['creator'], {'name': TEXT, 'version': TEXT})
        for entry in log['entries']:
            self.fields(entry, ENTRY)
            self.fields(entry['request'], REQUEST)
            self.fields(entry['response'], RESPONSE)
            self.fields(entry['response']['content'], {'size': NUMBER, 'mimeType': TEXT})
            for field in entry:
                self.assertTrue(field in STANDARD or field.startswith('_'), field)
            started = datetime.datetime.fromisoformat(entry['startedDateTime'].replace('Z', '+00:00'))
            age = datetime.datetime.now(datetime.timezone.utc) - started
            self.assertLess(abs(age), datetime.timedelta(hours=1))
            timings = entry['timings']
            for stage in ('send', 'wait', 'receive'):
                self.assertGreaterEqual(timings[stage], 0)
            for stage in ('blocked', 'dns', 'connect', 'ssl'):
                self.assertTrue(timings[stage] == -1 or timings[stage] >= 0)
            total = sum(time for stage, time in timings.items() if time != -1 and stage != 'ssl')
            self.assertAlmostEqual(entry['time'], total, places=3)
        return log['entries']

    def calls(self, name):
        """The calls of a file of trace events with their stages; all that begins ends, inside out."""
        calls, open_ones = [], {}
        last = {}
        for event in json.loads(self.path(name).read_text(encoding='utf-8'))['traceEvents']:
            self.fields(event, {'ph': TEXT, 'name': TEXT, 'cat': TEXT, 'id': TEXT, 'pid': NUMBER, 'tid': NUMBER,
                                'ts': NUMBER})
            stack = open_ones.setdefault((event['cat'], event['id']), [])
            self.assertGreaterEqual(event['ts'], last.get(event['id'], 0))
            last[event['id']] = event['ts']
            if event['ph'] == 'b':
                if not stack:
                    calls.append({'id': event['id'], 'operation': event['name'], 'stages': []})
                else:
                    calls[-1]['stages'].append(event['name'])
                stack.append(event['name'])
            else:
                self.assertEqual(event['ph'], 'e')
                self.assertEqual(stack.pop(), event['name'])
                calls[-1]['result'] = event.get('args', {})
        self.assertFalse(any(open_ones.values()))
        return calls

    def assert_nothing_of_the_user(self, name, more=()):
        content = self.path(name).read_bytes()
        self.assertTrue(content)
        for secret in (USER, PASSWORD, CONSUMER_SECRET, 'demo-key', *more):
            for form in (secret.encode(), base64.b64encode(secret.encode()), secret.encode('utf-16-le')):
                self.assertNotIn(form, content)
        for header in (b'oauth_', b'OAuth', b'Authorization', b'accounts/', b'rest/1.0'):
            self.assertNotIn(header, content)

    def test_a_call_to_the_service(self):
        done = self.client('--trace', self.path('a.har'), 'check-user', USER)
        self.assertEqual(done.returncode, 0, done.stderr)
        entry = self.entries('a.har')[-1]
        self.assertEqual(entry['_operation'], 'isUserIdAvailable')
        self.assertEqual((entry['_status'], entry['_operationNumber'], entry['response']['status']), (0, 3, 200))
        self.assertGreater(entry['timings']['connect'], 0)
        self.assertGreater(entry['timings']['wait'], 0)
        self.assert_nothing_of_the_user('a.har')

    def test_the_same_on_a_time_line(self):
        self.client('--trace', self.path('a.json'), 'check-user', USER)
        call = self.calls('a.json')[-1]
        self.assertEqual(call['operation'], 'isUserIdAvailable')
        self.assertEqual(call['result']['status'], 0)
        stages = [stage for stage in call['stages'] if stage != 'sent']  # of an empty body nothing is said
        self.assertEqual(stages, ['looked at', 'signed', 'posted', 'connected', 'being received', 'read'])
        self.assert_nothing_of_the_user('a.json')

    def test_a_sign_in_that_is_refused(self):
        for name in ('b.json', 'b.har'):
            done = self.client('--trace', self.path(name), 'sign-in', USER, secrets=PASSWORD + '\n')
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assert_nothing_of_the_user(name)
        call = self.calls('b.json')[-1]
        self.assertEqual(call['operation'], 'signInAndConfigure')
        self.assertEqual(call['result'], {'status': 504, 'statusName': 'ZorKeLDefs::ErrorNotAuthorized'})
        self.assertEqual(call['stages'], ['looked at', 'Storing', 'Opening', 'Asking', 'TakingBack'])
        entry = self.entries('b.har')[-1]
        self.assertEqual((entry['_operation'], entry['_status']), ('signInAndConfigure', 504))

    def test_a_call_through_the_session(self):
        self.order('accounts', 'trace.user', '--make', '--set', 'password=' + PASSWORD)
        done = self.client('sign-in', 'trace.user', secrets=PASSWORD + '\n')
        self.assertEqual(done.returncode, 0, done.stderr)
        done = self.client('--trace', self.path('p.json'), 'profile')
        self.assertEqual(done.returncode, 0, done.stderr)
        call = self.calls('p.json')[-1]
        self.assertEqual((call['operation'], call['result']['status']), ('downloadProfile', 0))
        self.assertEqual(call['stages'], ['looked at', 'session being opened', 'session open', 'queued for the plugin',
                                          'with the plugin', 'replied'])
        self.assert_nothing_of_the_user('p.json', ['trace.user'])
        done = self.client('--trace', self.path('o.json'), 'sign-out')
        self.assertEqual(done.returncode, 0, done.stderr)
        call = self.calls('o.json')[-1]
        self.assertEqual((call['operation'], call['result']['status']), ('signOut', 0))
        self.assertEqual(call['stages'], ['looked at', 'Reserving', 'Opening', 'DeletingToken', 'Forgetting',
                                          'RemovingCredentials', 'RemovingAccount'])

    def test_a_proxy_that_is_not_there(self):
        done = self.client('--trace', self.path('c.har'), 'check-user', USER,
                           environment={'https_proxy': 'http://proxy-user:proxy-word@127.0.0.1:1'})
        self.assertEqual(done.returncode, 1, done.stderr)
        entry = self.entries('c.har')[-1]
        self.assertEqual((entry['_error'], entry['_status']), ('UnknownNetworkError', 420))
        self.assertEqual(entry['response']['status'], 0)
        self.assertGreater(entry['timings']['connect'], 0)
        self.assertEqual(entry['timings']['receive'], 0)
        self.assert_nothing_of_the_user('c.har', ['proxy-user', 'proxy-word'])

    def test_what_the_service_answers_with_instead(self):
        for fault, status in (('status=302', 302), ('status=503', 503)):
            self.order('fault', fault)
            done = self.client('--trace', self.path('f.har'), 'check-user', USER)
            self.assertEqual(done.returncode, 1, done.stderr)
            entry = self.entries('f.har')[-1]
            self.assertEqual(entry['response']['status'], status)
            self.assertNotEqual(entry['_status'], 0)
        self.order('fault', '--clear')

    def test_the_file_is_for_its_owner_and_made_anew(self):
        path = self.path('d.har')
        path.write_text('x' * 1000000, encoding='ascii')
        path.chmod(0o644)
        self.client('--trace', path, 'check-user', USER)
        self.assertEqual(stat.S_IMODE(path.stat().st_mode), 0o600)
        self.entries('d.har')

    def test_a_file_that_is_none_of_ours_is_left_alone(self):
        target = self.path('target')
        target.write_text('kept', encoding='ascii')
        self.path('symlink.har').symlink_to(target)
        os.link(target, self.path('link.har'))
        os.mkfifo(self.path('fifo.har'))
        self.path('folder.har').mkdir()
        why = {
            'symlink.har': os.strerror(errno.ELOOP),
            'link.har': 'it is not a plain file of this user',
            'fifo.har': os.strerror(errno.ENXIO),
            'folder.har': os.strerror(errno.EISDIR),
            'nowhere/a.har': os.strerror(errno.ENOENT),
        }
        for name, reason in why.items():
            done = self.client('--trace', self.path(name), 'check-user', USER)
            self.assertEqual(done.returncode, 4, name)
            self.assertRegex(done.stderr, f'is not written: {reason}\n')
            self.assertEqual(done.stdout, '')
        self.assertEqual(target.read_text(encoding='ascii'), 'kept')

    def test_a_name_without_a_format_calls_nothing(self):
        done = self.client('--trace', self.path('a.txt'), 'check-user', USER)
        self.assertEqual((done.returncode, done.stdout), (2, ''))
        self.assertFalse(self.path('a.txt').exists())

    def test_any_application_by_its_environment(self):
        for _ in range(2):
            self.client('check-user', USER, environment={'KELACCOUNT_TRACE': str(self.path('every-%p.har'))})
        names = [path.name for path in pathlib.Path(self.folder.name).iterdir()]
        self.assertEqual(len(names), 2)
        for name in names:
            self.assertRegex(name, r'^every-[0-9]+\.har$')
            self.assertEqual(self.entries(name)[-1]['_status'], 0)

    def test_an_application_goes_on_without_the_file(self):
        # Who sets rules is shown what the library says.
        done = self.client('check-user', USER, environment={'KELACCOUNT_TRACE': '/nowhere/a.har',
                                                            'QT_LOGGING_RULES': 'kelaccount.*.debug=false'})
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn('is not written', done.stderr)


if __name__ == '__main__':
    EMULATOR = sys.argv.pop()
    CLIENT = sys.argv.pop()
    unittest.main()
