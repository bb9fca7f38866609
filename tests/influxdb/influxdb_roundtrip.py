#!/usr/bin/env python3
"""A load put into a real InfluxDB, and read back.

Starts its own influxd (the Debian package's) on free loopback ports, with
its data, meta and WAL directories in a temporary folder and reporting off,
so that it never meets an InfluxDB that runs on the machine already. Then:

  - the line protocol of the fixture load (orvilex-cli influx) is posted to
    the HTTP write API (/write?db=...&precision=ns);
  - /query gives back the number of points per log, and every point's time
    and chosen fields equal the data table's (orvilex-cli table) exactly;
  - three records of one log that share a reception time are three points;
  - a measurement name with blanks and commas arrives as it was given;
  - `influx -import` (when the client is installed) takes the file written
    with --database.

The server is stopped at the end, also when a check fails. Exit status 77
(skipped) only when influxd is not installed.

  influxdb_roundtrip.py ORVILEX_CLI PASS_LOG EXTRA_LOG WORK_DIR
"""

import csv
import datetime
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

SKIPPED = 77
START_SECONDS = 60
DATABASE = "orvilex_test"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class InfluxServer:
    """An influxd of our own, on loopback only, in a directory of our own."""

    def __init__(self, influxd, directory):
        self.directory = directory
        self.http_port = free_port()
        self.rpc_port = free_port()
        while self.rpc_port == self.http_port:
            self.rpc_port = free_port()
        config = os.path.join(directory, "influxdb.conf")
        with open(config, "w") as f:
            f.write(f"""reporting-enabled = false
bind-address = "127.0.0.1:{self.rpc_port}"
[meta]
  dir = "{directory}/meta"
  logging-enabled = false
[data]
  dir = "{directory}/data"
  wal-dir = "{directory}/wal"
  query-log-enabled = false
[monitor]
  store-enabled = false
[http]
  enabled = true
  bind-address = "127.0.0.1:{self.http_port}"
  auth-enabled = false
  log-enabled = false
  unix-socket-enabled = false
[continuous_queries]
  enabled = false
[logging]
  level = "warn"
""")
        # Settings from the environment would override the file.
        env = {k: v for k, v in os.environ.items() if not k.startswith("INFLUXDB_")}
        env["HOME"] = directory
        self.log_path = os.path.join(directory, "influxd.log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen([influxd, "-config", config], env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL)
        self.base = f"http://127.0.0.1:{self.http_port}"

    def wait_until_up(self):
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            try:
                with urllib.request.urlopen(self.base + "/ping", timeout=2) as r:
                    if r.status == 204:
                        return True
            except (urllib.error.URLError, ConnectionError, OSError):
                time.sleep(0.05)
        return False

    def query(self, statement, database=DATABASE):
        data = urllib.parse.urlencode({"q": statement, "db": database, "epoch": "ns"}).encode()
        with urllib.request.urlopen(self.base + "/query", data=data, timeout=30) as r:
            result = json.load(r)["results"][0]
        if "error" in result:
            raise RuntimeError(statement + ": " + result["error"])
        return result.get("series", [])

    def write(self, path, database=DATABASE):
        url = self.base + "/write?" + urllib.parse.urlencode({"db": database, "precision": "ns"})
        with open(path, "rb") as f:
            body = f.read()
        try:
            with urllib.request.urlopen(url, data=body, timeout=30) as r:
                return r.status, ""
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode("utf-8", "replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=15)
        self.log.close()

    def log_tail(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()[-3000:]


def start_server(influxd, work):
    # A port found free can be taken before influxd binds it: try again.
    for attempt in range(3):
        directory = tempfile.mkdtemp(prefix="influxd-", dir=work)
        server = InfluxServer(influxd, directory)
        if server.wait_until_up():
            return server
        server.stop()
        print("influxd did not come up (attempt %d):\n%s" % (attempt + 1, server.log_tail()))
    return None


def run_cli(cli, args):
    result = subprocess.run([cli] + args, capture_output=True, text=True, timeout=60,
                            env=dict(os.environ, LC_ALL="C"))
    if result.returncode != 0:
        raise RuntimeError("orvilex-cli %s failed: %s" % (" ".join(args), result.stderr))
    return result


def table_rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def nanoseconds(iso):
    """ "2014-09-08T10:21:33.120Z" -> nanoseconds since 1970-01-01 UTC."""
    moment = datetime.datetime.strptime(iso, "%Y-%m-%dT%H:%M:%S.%fZ").replace(
        tzinfo=datetime.timezone.utc)
    epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
    delta = moment - epoch
    return (delta.days * 86400 + delta.seconds) * 10**9 + delta.microseconds * 1000


# Field keys and the data table columns they come from.
CHECKED_FIELDS = {
    "_x_solar_cell1_curr": "+X Solar cell1 Curr (mA)",
    "_x_solar_cell1_curr_2": "-X Solar cell1 Curr (mA)",
    "bus_current": "Bus current (mA)",
    "bus_voltage": "Bus voltage (V)",
    "sat_surface_x": "Sat surface+X (C)",
    "inside_storage_box": "Inside storage box (C)",
    "prim_pressure": "prim pressure (kPA)",
    "magfield_y_axis": "Magfield Y axis (\u00b5T)",
    "gyro_x_axis": "Gyro X axis (r/s)",
    "sun_sensor_5_x_2": "Sun sensor 5+X (V)",
    "cam1__cam2": "CAM1, CAM2",
    "satellite_time": "Satellite Time (s)",
}


def check_load(server, header, records, logs):
    """The points of the load against the table: count, times, values."""
    column = {name: i for i, name in enumerate(header)}
    series = server.query('SELECT COUNT("bus_voltage") FROM "davezo" GROUP BY "source"')
    counts = {s["tags"]["source"]: s["values"][0][1] for s in series}
    check(counts == {name: len(numbers) for name, numbers in logs.items()},
          "points per log: %r" % counts)

    for source, numbers in logs.items():
        keys = ", ".join('"%s"' % k for k in CHECKED_FIELDS)
        series = server.query('SELECT %s FROM "davezo" WHERE "source" = \'%s\'' % (keys, source))
        if not check(len(series) == 1, "no points of " + source):
            continue
        columns = series[0]["columns"]
        points = series[0]["values"]
        check(len(points) == len(numbers), "%s: %d points" % (source, len(points)))
        previous_ns = None
        for record_number, point in zip(numbers, points):
            row = records[record_number - 1]
            expected_ns = nanoseconds(row[column["time_utc"]])
            # Records sharing a reception time are 1 ns apart.
            if previous_ns is not None and previous_ns // 10**6 == expected_ns // 10**6:
                expected_ns = previous_ns + 1
            check(point[0] == expected_ns,
                  "record %d: time %r, expected %d" % (record_number, point[0], expected_ns))
            previous_ns = point[0]
            for key, heading in CHECKED_FIELDS.items():
                got = point[columns.index(key)]
                want = float(row[column[heading]])
                check(isinstance(got, (int, float)) and float(got) == want,
                      "record %d %s: %r, table %r" % (record_number, key, got, want))

    # Every point holds all 86 fields.
    series = server.query('SELECT * FROM "davezo" LIMIT 1')
    check(series and len(series[0]["columns"]) == 1 + 1 + 86,
          "columns of a point: %r" % (series[0]["columns"] if series else None))


def main():
    cli, pass_log, extra_log, work = sys.argv[1:5]
    influxd = shutil.which("influxd")
    if not influxd:
        print("SKIPPED: influxd is not installed (Debian package influxdb), "
              "so the line protocol was not checked against a real InfluxDB")
        return SKIPPED
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for log in (pass_log, extra_log):
        shutil.copy(log, work)
    logs = [os.path.join(work, "Extra_pass2.kss"), os.path.join(work, "davezo_pass.kss")]
    table = os.path.join(work, "load.data.csv")
    points = os.path.join(work, "load.lp")
    named = os.path.join(work, "named.lp")
    imported = os.path.join(work, "import.lp")
    run_cli(cli, ["table", "-o", table] + logs)
    run_cli(cli, ["influx", "-o", points] + logs)
    extra_alone = run_cli(cli, ["influx", "--measurement", "DAVEZO pass, v2", "-o", named, logs[0]])
    check(extra_alone.stderr == "orvilex-cli: 2 records without a reception time were left out\n",
          "stderr of the load without reception times: %r" % extra_alone.stderr)
    run_cli(cli, ["influx", "--database", "imported", "-o", imported] + logs)
    header, records = table_rows(table)
    # The load order: davezo_pass (records 1..36), then Extra_pass2 (37..41).
    load = {"davezo_pass.kss": list(range(1, 37)), "Extra_pass2.kss": list(range(37, 42))}
    check(len(records) == 41, "%d records in the table" % len(records))

    server = start_server(influxd, work)
    if server is None:
        print("FAILED: influxd could not be started")
        return 1
    try:
        server.query("CREATE DATABASE " + DATABASE)
        status, text = server.write(points)
        check(status == 204, "write: %d %s" % (status, text))
        check_load(server, header, records, load)

        # Three records of Extra_pass2 share 12:01:07.250: three points.
        series = server.query('SELECT "satellite_time" FROM "davezo" WHERE '
                              "time >= '2014-09-08T12:01:07.250Z' AND time < '2014-09-08T12:01:07.251Z'")
        times = [v[0] for v in series[0]["values"]] if series else []
        check(times == [1410177667250000000, 1410177667250000001, 1410177667250000002],
              "points sharing a reception time: %r" % times)

        # The measurement with blanks and commas, and the two records of
        # Extra_pass2 without a reception time left out.
        status, text = server.write(named)
        check(status == 204, "write of the named measurement: %d %s" % (status, text))
        series = server.query('SHOW MEASUREMENTS')
        names = [v[0] for v in series[0]["values"]] if series else []
        check(names == ["DAVEZO pass, v2", "davezo"], "measurements: %r" % names)
        series = server.query('SELECT COUNT("bus_voltage") FROM "DAVEZO pass, v2"')
        check(series and series[0]["values"][0][1] == 3, "points of the named measurement: %r" % series)

        influx = shutil.which("influx")
        if influx:
            server.query("CREATE DATABASE imported")
            result = subprocess.run(
                [influx, "-host", "127.0.0.1", "-port", str(server.http_port), "-import",
                 "-path=" + imported, "-precision=ns"],
                capture_output=True, text=True, timeout=60)
            check(result.returncode == 0, "influx -import: %s %s" % (result.stdout, result.stderr))
            series = server.query('SELECT COUNT("bus_voltage") FROM "davezo"', "imported")
            check(series and series[0]["values"][0][1] == 41, "imported points: %r" % series)
        else:
            print("note: the influx client is not installed; influx -import was not tried")
    except Exception as e:  # report what went wrong, and stop the server all the same
        failures.append("%s: %s" % (type(e).__name__, e))
    finally:
        server.stop()
    if failures:
        for f in failures[:30]:
            print("FAILED: " + f)
        print(server.log_tail())
        return 1
    print("41 points written to influxd on 127.0.0.1:%d and read back as the data table has them"
          % server.http_port)
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
