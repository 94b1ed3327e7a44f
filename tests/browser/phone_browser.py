"""Headless Chromium as a phone against the phones' page (see phone_browser_test.sh)."""
import hashlib
import os
import signal
import subprocess
import sys
import time

ROUNDS = 4096  # the program's PIN hash: sha256(salt + pin), then sha256(salt + hash) ROUNDS times


def make_settings(path, mix, pin):
    salt = os.urandom(16)
    h = hashlib.sha256(salt + pin.encode()).digest()
    for _ in range(ROUNDS):
        h = hashlib.sha256(salt + h).digest()
    with open(path, "w") as f:
        f.write("enabled=0\nport=8099\n")
        f.write("aux%d=1,%s,%s\n" % (int(mix), salt.hex(), h.hex()))


def headless(prog, *args):
    r = subprocess.run([prog, "--headless", "--connect", "127.0.0.1", "--quiet"] + list(args),
                       capture_output=True, text=True, timeout=20)
    return r.stdout.strip()


def wait(cond, timeout, what):
    end = time.time() + timeout
    while time.time() < end:
        v = cond()
        if v:
            return v
        time.sleep(0.05)
    raise AssertionError("timed out: " + what)


def run(url, out, prog, sim_pid):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.actions.pointer_input import PointerInput
    from selenium.webdriver.common.actions import interaction
    from selenium.webdriver.common.by import By

    opts = webdriver.ChromeOptions()
    opts.binary_location = "/usr/bin/chromium"
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--user-data-dir=" + os.environ["HOME"] + "/chrome"):
        opts.add_argument(a)
    opts.add_experimental_option("mobileEmulation", {
        "deviceMetrics": {"width": 360, "height": 740, "pixelRatio": 3.0, "touch": True},
        "userAgent": "Mozilla/5.0 (Linux; Android 13; Phone) Mobile"})
    drv = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)
    fails = 0

    def check(ok, what):
        nonlocal fails
        print(("ok: " if ok else "FAIL: ") + what)
        if not ok:
            fails += 1

    try:
        t0 = time.time()
        wait(lambda: subprocess.run(["bash", "-c", "exec 3<>/dev/tcp/127.0.0.1/8099"],
                                    capture_output=True).returncode == 0, 20, "server up")
        t_load = time.time()
        drv.get(url)  # returns once the page's load event has fired
        print("page load on loopback: %.0f ms" % (1000 * (time.time() - t_load)))
        btn = wait(lambda: [b for b in drv.find_elements(By.CSS_SELECTOR, "#mixes button")
                            if b.get_attribute("data-mix") == "3"], 20, "mix list")[0]
        check(drv.execute_script("return document.documentElement.scrollWidth") <= 360, "no sideways scroll at 360 px")
        btn.click()
        drv.find_element(By.ID, "pinval").send_keys("2580")
        drv.find_element(By.ID, "pinok").click()
        strip = wait(lambda: drv.find_elements(By.CSS_SELECTOR, '.strip[data-key="ch5"]'), 10, "AUX3 strips")[0]
        wait(lambda: "offline" not in drv.find_element(By.TAG_NAME, "body").get_attribute("class"), 20, "online")
        drv.save_screenshot(os.path.join(out, "phone_aux3.png"))

        before = headless(prog, "get", "ch5.send.aux3")
        track = strip.find_element(By.CSS_SELECTOR, ".track")
        drv.execute_script("arguments[0].scrollIntoView({inline:'center'})", strip)
        r = track.rect
        x = int(r["x"] + r["width"] / 2)
        touch = PointerInput(interaction.POINTER_TOUCH, "finger")
        ab = ActionBuilder(drv, mouse=touch)
        ab.pointer_action.move_to_location(x, int(r["y"] + r["height"] * 0.9))
        ab.pointer_action.pointer_down()
        for k in range(1, 11):
            ab.pointer_action.move_to_location(x, int(r["y"] + r["height"] * (0.9 - 0.06 * k)))
        ab.pointer_action.pointer_up()
        ab.perform()
        try:
            after = wait(lambda: (lambda v: v if v != before else None)(headless(prog, "get", "ch5.send.aux3")),
                         5, "CH5 send on the mixer")
            check(True, "touch drag of CH5 moved the mixer's CH5->AUX3 send: %s -> %s" % (before, after))
        except AssertionError as e:
            check(False, str(e) + " (still %s)" % before)

        # A second client sets the send: the phone's fader follows.
        subprocess.run([prog, "--headless", "--connect", "127.0.0.1", "--quiet", "set", "ch5.send.aux3=-20dB"],
                       capture_output=True, timeout=20)
        try:
            wait(lambda: strip.find_element(By.CSS_SELECTOR, ".db").text.startswith("-20.0"), 5, "phone shows -20.0dB")
            knob = strip.find_element(By.CSS_SELECTOR, ".knob").value_of_css_property("top")
            check(True, "a second client's change moved the phone's fader (knob at %s)" % knob)
        except AssertionError as e:
            check(False, str(e) + " (shows %s)" % strip.find_element(By.CSS_SELECTOR, ".db").text)
        drv.save_screenshot(os.path.join(out, "phone_after_remote.png"))

        # The link drops: the page says so.
        os.kill(int(sim_pid), signal.SIGTERM)
        try:
            wait(lambda: drv.find_element(By.ID, "banner").is_displayed(), 15, "offline banner")
            check(True, "link drop shows the offline banner")
        except AssertionError as e:
            check(False, str(e))
        drv.save_screenshot(os.path.join(out, "phone_offline.png"))
        print("total %.1f s" % (time.time() - t0))
    finally:
        drv.quit()

    # A phone set to Chinese gets the page in Chinese.
    opts.add_experimental_option("prefs", {"intl.accept_languages": "zh-CN,zh"})
    opts.add_argument("--accept-lang=zh-CN,zh")  # what navigator.languages reports headless
    drv = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)
    try:
        drv.get(url)
        langs = drv.execute_script("return navigator.languages") or []
        print("navigator.languages: %s" % langs)
        head = wait(lambda: drv.find_element(By.CSS_SELECTOR, "#list h2").text, 10, "heading")
        check(head == "选择你的混音", "Chinese phone: heading '%s'" % head)
        check(drv.find_element(By.ID, "banner").text == "调音台离线", "Chinese phone: offline banner")
        drv.save_screenshot(os.path.join(out, "phone_zh.png"))
    finally:
        drv.quit()
    return 1 if fails else 0


if __name__ == "__main__":
    if sys.argv[1] == "make-settings":
        make_settings(*sys.argv[2:5])
        sys.exit(0)
    sys.exit(run(*sys.argv[2:6]))
