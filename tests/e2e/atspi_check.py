#!/usr/bin/env python3
"""What a screen reader finds of ゾルベル, read over AT-SPI with pyatspi.

   atspi_check.py ZORBEL DISPLAY...

Runs one game on each X display given (each under its own window manager, on the one
accessibility bus of the session), all at once so that their 15 seconds overlap, two rounds,
and reads: the tree's roles and names, the menu items' actions and keys, the scoreboard's
texts during a game and the announcements of their changes, the result dialog's text where a
screen reader takes it (its description) and its children, the focus on START! after each
way of closing the result and after the version box, and the end of the program by 終了's
action. Every wait polls the state it waits for.
"""

import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

WAIT_S = 10
RESULT_WAIT_S = 25
POLL_S = 0.05
GAME_S = 15

TITLE = 'ゾルベル'
RESULT_TITLE = '結果報告'
RESULT_SUFFIX = '切れでした！'
VERSION_TEXT = 'ゾルベル Version 1.00'
PLAYFIELD = 'プレイフィールド'
START = 'START!'

# A stroke that cuts the starting bar, in playfield pixels: press, through, release.
CUT_STROKE = ((250, 100), (251, 175), (252, 250))
# openbox's close button lies this far in from the frame's top-right corner.
CLOSE_BUTTON_IN = 10


def say(message):
    print(f'atspi: {message}', flush=True)


def fail(message):
    print(f'atspi: FAILED: {message}', file=sys.stderr, flush=True)
    sys.exit(1)


# The names announced by the programs (object:property-change:accessible-name), as
# (process, new name), in the order they came; a screen reader that caches what it has read,
# as Orca does, learns of a change only so.
ANNOUNCED = []


def take_events():
    """Hands the events that have come to their listeners."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def poll(what, check, seconds=WAIT_S):
    """Calls check until it answers something true, and answers that; fails after seconds.
    An object that goes away while it is read counts as not there yet."""
    deadline = time.monotonic() + seconds
    last_error = None
    while True:
        take_events()
        try:
            answer = check()
        except Exception as error:  # objects vanish as windows close
            answer, last_error = None, error
        if answer:
            return answer
        if time.monotonic() > deadline:
            fail(f'{what}: not within {seconds} s' + (f' ({last_error})' if last_error else ''))
        time.sleep(POLL_S)


def has_state(accessible, state):
    return accessible.getState().contains(state)


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def find(root, role, name=None):
    """The first descendant of root with the role (and the name), or None."""
    for child in children(root):
        if child is None:
            continue
        if child.getRole() == role and (name is None or child.name == name):
            return child
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def actions(accessible):
    action = accessible.queryAction()
    return [(action.getName(i), action.getKeyBinding(i)) for i in range(action.nActions)]


def do_action(accessible, name):
    action = accessible.queryAction()
    for index in range(action.nActions):
        if action.getName(index) == name:
            action.doAction(index)
            return
    fail(f'{accessible.name!r} has no action {name!r}: {actions(accessible)}')


def centre(accessible):
    extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


class Player:
    """One game on one X display."""

    def __init__(self, program, display, name):
        self.display = display
        self.name = name
        env = dict(os.environ, DISPLAY=display, QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1')
        self.log = open(os.path.join(os.environ.get('WORK', '.'), f'game-{name}.log'), 'w')
        self.process = subprocess.Popen([program], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.app = None

    def x(self, *args):
        return subprocess.run(['xdotool', *args], env=dict(os.environ, DISPLAY=self.display),
                              check=True, capture_output=True, text=True).stdout

    def key(self, keys):
        self.x('key', '--clearmodifiers', keys)

    def click_at(self, x, y):
        self.x('mousemove', '--sync', str(x), str(y), 'click', '1')

    def connect(self):
        def app_of_process():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            return None
        self.app = poll(f'{self.name}: the game on the accessibility bus', app_of_process)
        self.main = poll(f'{self.name}: the main window', lambda: find(self.app, pyatspi.ROLE_FRAME, TITLE))
        self.playfield = find(self.main, pyatspi.ROLE_IMAGE, PLAYFIELD)
        if self.playfield is None:
            fail(f'{self.name}: no image {PLAYFIELD!r} in the main window')
        self.start = find(self.playfield, pyatspi.ROLE_PUSH_BUTTON, START)
        if self.start is None:
            fail(f'{self.name}: no push button {START!r} on the playfield')

    def announced(self):
        """The names this game announced, in order."""
        take_events()
        return [name for pid, name in ANNOUNCED if pid == self.process.pid]

    def menu_item(self, name):
        item = find(self.main, pyatspi.ROLE_MENU_ITEM, name)
        if item is None:
            fail(f'{self.name}: no menu item {name!r}')
        return item

    def score(self):
        """The scoreboard's texts as the reader finds them on the playfield."""
        return [child.name for child in children(self.playfield) if child.getRole() == pyatspi.ROLE_LABEL]

    def start_has_focus(self):
        return (has_state(self.start, pyatspi.STATE_SHOWING) and has_state(self.start, pyatspi.STATE_FOCUSED)
                and has_state(self.main, pyatspi.STATE_ACTIVE))

    def wait_for_start_focus(self, after):
        poll(f'{self.name}: START! shown with the focus after {after}', self.start_has_focus)

    def window(self, role, name):
        for child in children(self.app):
            if child is not None and child.getRole() == role and child.name == name \
                    and has_state(child, pyatspi.STATE_SHOWING):
                return child
        return None

    def playfield_point(self, x, y):
        extents = self.playfield.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return extents.x + x, extents.y + y

    def cut(self):
        (px, py), (tx, ty), (rx, ry) = (self.playfield_point(*p) for p in CUT_STROKE)
        self.x('mousemove', '--sync', str(px), str(py), 'mousedown', '1',
               'mousemove', '--sync', str(tx), str(ty), 'mousemove', '--sync', str(rx), str(ry), 'mouseup', '1')

    def close_button_of(self, title):
        """Where openbox draws the close button of the visible window with this title."""
        ids = self.x('search', '--onlyvisible', '--name', f'^{title}$').split()
        if not ids:
            fail(f'{self.name}: no X window {title!r}')
        env = dict(os.environ, DISPLAY=self.display)
        extents = subprocess.run(['xprop', '-id', ids[0], '-notype', '_NET_FRAME_EXTENTS'], env=env,
                                 check=True, capture_output=True, text=True).stdout
        left, right, top, _ = (int(n) for n in re.findall(r'\d+', extents.split('=', 1)[1]))
        info = subprocess.run(['xwininfo', '-id', ids[0]], env=env, check=True, capture_output=True, text=True).stdout
        cx = int(re.search(r'Absolute upper-left X:\s*(-?\d+)', info).group(1))
        cy = int(re.search(r'Absolute upper-left Y:\s*(-?\d+)', info).group(1))
        width = int(re.search(r'\n\s*Width:\s*(\d+)', info).group(1))
        return cx + width + right - CLOSE_BUTTON_IN, cy - top + CLOSE_BUTTON_IN


# ---------------------------------------------------------------------------------------
# The checks

def expect(what, got, want):
    if got != want:
        fail(f'{what}: {got!r}, expected {want!r}')


def expect_children(what, accessible, want):
    """The roles and names of accessible's children, against want's (role, name) pairs. Roles
    are compared as the library's values, and shown by the library's own names for them,
    which differ between its releases ('push button', later 'button')."""
    got = [(c.getRole(), c.name) for c in children(accessible)]
    if got != want:
        def shown(pairs):
            return [(Atspi.role_get_name(role), name) for role, name in pairs]
        fail(f'{what}: {shown(got)!r}, expected {shown(want)!r}')


def check_tree(player):
    """The main window's tree: the roles and names a screen reader walks, and the menus'
    actions with their keys."""
    expect('the playfield\'s description', player.playfield.description,
           '緑の棒の上から下へマウスを素早く縦に動かすと、棒が切れます')
    expect('START!\'s description', player.start.description, '15秒間のゲームを始めます')
    expect_children('the playfield\'s children', player.playfield,
                    [(pyatspi.ROLE_PUSH_BUTTON, START), (pyatspi.ROLE_LABEL, 'Count:0'),
                     (pyatspi.ROLE_LABEL, 'Time :0.00')])
    bar = find(player.main, pyatspi.ROLE_MENU_BAR, 'メニュー')
    if bar is None:
        fail('no menu bar メニュー')
    menus = {'システム(S)': ('Alt+S', ['ゲーム開始(G)', '', '終了(X)']), 'ヘルプ(H)': ('Alt+H', ['バージョン情報(A)'])}
    expect('the menu bar\'s menus', [c.name for c in children(bar)], list(menus))
    keys = {'ゲーム開始(G)': 'Ctrl+R'}
    for title in children(bar):
        key, items = menus[title.name]
        expect(f'the action of {title.name}', actions(title), [('ShowMenu', key)])
        popup = title.getChildAtIndex(0)
        expect(f'the role of {title.name}\'s menu', popup.getRole(), pyatspi.ROLE_POPUP_MENU)
        expect(f'the items of {title.name}', [c.name for c in children(popup)], items)
        for item in children(popup):
            if item.getRole() == pyatspi.ROLE_SEPARATOR:
                continue
            expect(f'the role of {item.name}', item.getRole(), pyatspi.ROLE_MENU_ITEM)
            press = [a for a in actions(item) if a[0] == 'Press']
            if not press:
                fail(f'{item.name} has no Press action: {actions(item)}')
            if item.name in keys:
                expect(f'the key of {item.name}', press[0][1], keys[item.name])
    say('tree: frame ゾルベル, image プレイフィールド with START! and the scoreboard, menus with their actions')


def watch_the_time(player, until):
    """Reads the scoreboard's time over the game: it runs on, and changes at most once a
    second (once more for the end of the game)."""
    seen = []
    started = time.monotonic()
    while time.monotonic() < until:
        try:
            text = player.score()[1]
        except Exception:
            break
        if not seen or seen[-1] != text:
            seen.append(text)
        if player.window(pyatspi.ROLE_DIALOG, RESULT_TITLE) is not None:
            break
        time.sleep(POLL_S)
    watched = time.monotonic() - started
    if len(seen) < 3:
        fail(f'{player.name}: the time was read out only as {seen} in {watched:.1f} s')
    if len(seen) - 1 > watched + 2:
        fail(f'{player.name}: the time changed {len(seen) - 1} times in {watched:.1f} s: {seen}')
    times = [name for name in player.announced() if name.startswith('Time :')]
    if len(times) < len(seen) - 1:
        fail(f'{player.name}: of the times read out {seen}, only {times} were announced')
    say(f'{player.name}: the time read out {len(seen) - 1} times in {watched:.1f} s and announced each time,'
        f' last {seen[-1]!r}')


def check_result(player, count):
    dialog = poll(f'{player.name}: the result dialog', lambda: player.window(pyatspi.ROLE_DIALOG, RESULT_TITLE),
                  RESULT_WAIT_S)
    line = f'{count}{RESULT_SUFFIX}'
    expect(f'{player.name}: the result dialog\'s description', dialog.description, line)
    expect_children(f'{player.name}: the result dialog\'s children', dialog,
                    [(pyatspi.ROLE_LABEL, line), (pyatspi.ROLE_PUSH_BUTTON, 'OK')])
    ok = find(dialog, pyatspi.ROLE_PUSH_BUTTON, 'OK')
    poll(f'{player.name}: OK with the focus', lambda: has_state(ok, pyatspi.STATE_FOCUSED))
    expect(f'{player.name}: the scoreboard under the result', player.score(), [f'Count:{count}', 'Time :15.00'])
    return dialog, ok


def close_result(player, started_by, way, dialog, ok):
    if way == 'Enter':
        player.key('Return')
    elif way == 'Space':
        player.key('space')
    elif way == 'OK\'s action':
        do_action(ok, 'Press')
    elif way == 'the close button':
        player.click_at(*player.close_button_of(RESULT_TITLE))
    poll(f'{player.name}: the result closed by {way}', lambda: not has_state(dialog, pyatspi.STATE_SHOWING))
    player.wait_for_start_focus(f'the result closed by {way}')
    expect(f'{player.name}: the scoreboard after the result', player.score(), ['Count:0', 'Time :0.00'])
    say(f'{player.name}: started by {started_by}, result read as {dialog.description!r}; closed by {way},'
        ' START! has the focus')


def check_version_box(player):
    """Opened by the access keys, as a player does: the item's action would open the box from
    inside the bus's call, whose reply then waits until the box is closed."""
    player.key('alt+h')
    poll(f'{player.name}: the help menu open', lambda: has_state(player.menu_item('バージョン情報(A)'),
                                                                  pyatspi.STATE_SHOWING))
    player.key('a')
    box = poll(f'{player.name}: the version box', lambda: player.window(pyatspi.ROLE_ALERT, TITLE))
    texts = [c.name for c in children(box) if c.getRole() == pyatspi.ROLE_LABEL]
    if VERSION_TEXT not in texts:
        fail(f'{player.name}: the version box reads {texts}, not {VERSION_TEXT!r}')
    player.key('Return')
    poll(f'{player.name}: the version box closed', lambda: player.window(pyatspi.ROLE_ALERT, TITLE) is None)
    player.wait_for_start_focus('the version box')
    say(f'{player.name}: version box an alert reading {VERSION_TEXT!r}; START! has the focus after it')


def quit_by_menu(player):
    do_action(player.menu_item('終了(X)'), 'Press')
    try:
        status = player.process.wait(WAIT_S)
    except subprocess.TimeoutExpired:
        fail(f'{player.name}: 終了\'s action did not end the program')
    expect(f'{player.name}: the exit status after 終了', status, 0)


# Two rounds of games, one game on each display at once: each starts one way and its result
# is closed another, (start, closing). The second round closes each display's result another
# way: whether the window system activates the main window before START! is back or after
# differs from one closing to the next, and START! must have the focus either way.
ROUNDS = [
    [('START!', 'Enter'), ('Enter', 'Space'), ('Ctrl+R', 'OK\'s action'), ('ゲーム開始\'s action', 'the close button')],
    [('Space', 'Space'), ('START!', 'OK\'s action'), ('Enter', 'the close button'), ('Ctrl+R', 'Enter')],
]
GAMES = len(ROUNDS[0])


def start_game(player, way):
    if way == 'START!':
        player.click_at(*centre(player.start))
    elif way == 'Enter':
        player.key('Return')
    elif way == 'Space':
        player.key('space')
    elif way == 'Ctrl+R':
        player.key('ctrl+r')
    else:
        do_action(player.menu_item('ゲーム開始(G)'), 'Press')
    poll(f'{player.name}: START! hidden after {way}', lambda: not has_state(player.start, pyatspi.STATE_SHOWING))


def listen_as_a_screen_reader():
    """Asks for the events a screen reader listens to, as Orca does: Qt sends its focus and
    window events only once someone has asked, and the order in which the window system's
    activation and the program's own steps then meet is the one a screen-reader player has."""
    def record(event):
        if event.type == 'object:property-change:accessible-name':
            ANNOUNCED.append((event.host_application.get_process_id(), event.source.name))
    pyatspi.Registry.registerEventListener(record, 'focus:', 'window:activate', 'window:deactivate',
                                           'object:state-changed:focused', 'object:state-changed:showing',
                                           'object:property-change:accessible-name',
                                           'object:property-change:accessible-description')


def play_round(players, plays, with_a_cut):
    """One game on each display at once; in the first display's, with_a_cut, one cut and the
    time watched over the whole game."""
    for player, (way, _) in zip(players, plays):
        start_game(player, way)
    started = time.monotonic()
    first = players[0]
    if with_a_cut:
        first.cut()
        poll('game 1: the count after a cut', lambda: first.score()[0] == 'Count:1')
        poll('game 1: the new count announced', lambda: 'Count:1' in first.announced())
        watch_the_time(first, started + GAME_S + 5)
    for player, (way, closing) in zip(players, plays):
        dialog, ok = check_result(player, 1 if with_a_cut and player is first else 0)
        close_result(player, way, closing, dialog, ok)


def main():
    if len(sys.argv) < 2 + GAMES:
        fail(f'usage: {sys.argv[0]} ZORBEL DISPLAY x{GAMES}')
    program, displays = sys.argv[1], sys.argv[2:]
    players = [Player(program, display, f'game {n + 1}') for n, display in enumerate(displays[:GAMES])]
    listen_as_a_screen_reader()
    try:
        for player in players:
            player.connect()
            player.wait_for_start_focus('the program\'s start')
        check_tree(players[0])
        for round_number, plays in enumerate(ROUNDS):
            play_round(players, plays, with_a_cut=round_number == 0)
        check_version_box(players[1])
        for player in players:
            quit_by_menu(player)
    finally:
        for player in players:
            if player.process.poll() is None:
                player.process.kill()
                player.process.wait()


if __name__ == '__main__':
    main()
