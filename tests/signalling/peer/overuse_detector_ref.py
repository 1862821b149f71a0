#!/usr/bin/env python3
"""An independent model of the delay-based over-use detector, written from its description with
NumPy scalars. It reads a trace and prints, after every packet, the detector's state, offset, slope,
noise variance, threshold and number of deltas.

Trace lines:
  O slope offset e00 e01 e10 e11 pn0 pn1 avg var threshold   options (first line, optional)
  F median time scale                                        flags (0 or 1)
  R region                                                   rate-control region
  P size timestamp_ms timestamp arrival_ms                   one packet
When the covariance stops being positive semi-definite, the model starts the filter afresh from the
options (slope, offset, previous offset, covariance, process noise, noise averages, over-use time and
counter) and skips the detection of that step; that choice is the implementation's.
"""
import sys

import numpy as np

f64 = np.float64
f32 = np.float32


class Frame:
    def __init__(self):
        self.size = 0
        self.complete = -1
        self.ts = -1
        self.ts_ms = -1

    def copy(self):
        c = Frame()
        c.size, c.complete, c.ts, c.ts_ms = self.size, self.complete, self.ts, self.ts_ms
        return c


class Detector:
    def __init__(self, opts):
        self.opts = opts
        self.cur = Frame()
        self.prev = Frame()
        self.deltas = 0
        self.slope = f64(opts[0])
        self.offset = f64(opts[1])
        self.E = np.array([[opts[2], opts[3]], [opts[4], opts[5]]], dtype=f64)
        self.pn = np.array([opts[6], opts[7]], dtype=f64)
        self.avg = f64(opts[8])
        self.var = f64(opts[9])
        self.threshold = f64(opts[10])
        self.history = []
        self.prev_offset = f64(0)
        self.over_time = f64(-1)
        self.over_count = 0
        self.hyp = 0
        self.median = False
        self.time = False
        self.scale = True
        self.window = []
        self.wcount = 0
        self.amean = f64(0)
        self.avar = f64(0)
        self.astd = f64(0)
        self.athr = f64(25)
        self.acount = 0

    def region(self, r):
        if r in (0, 1):
            self.threshold = f64(self.opts[10]) / f64(2)
        elif r == 2:
            self.threshold = f64(self.opts[10])

    def update(self, size, ts_ms, ts, arrival):
        new_frame = ts != self.cur.ts
        if ts_ms >= 0:
            if self.cur.ts_ms == -1 and self.prev.ts_ms == -1:
                self.cur.size = 0
                self.cur.complete = -1
                self.cur.ts = -1
                self.prev = self.cur.copy()
            new_frame = ts_ms != self.cur.ts_ms
        if self.cur.ts == -1:
            self.cur.ts = ts
            self.cur.ts_ms = ts_ms
        else:
            if self.cur.ts_ms != -1:
                if self.cur.ts_ms >= 1 and ts_ms <= self.cur.ts_ms:
                    return
            elif self.cur.ts >= 0:
                d = ts - self.cur.ts
                if d < 0 or d >= 2 ** 31:
                    return
            if self.time and ts_ms >= 1 and self.cur.ts_ms > 0 and self.cur.ts_ms + 5 >= ts_ms:
                new_frame = False
            if new_frame:
                if self.prev.complete >= 0:
                    if self.cur.ts_ms != -1:
                        ts_delta = f64(self.cur.ts_ms - self.prev.ts_ms)
                    else:
                        ts_delta = f64((self.cur.ts - self.prev.ts) % (2 ** 64)) / f64(90)
                    if ts_delta > 0:
                        self.deltas = min(self.deltas + 1, 1000)
                        t_delta = self.cur.complete - self.prev.complete
                        self.kalman(t_delta, ts_delta, self.cur.size, self.prev.size)
                self.prev = self.cur.copy()
                self.cur.ts = ts
                self.cur.ts_ms = ts_ms
                self.cur.size = 0
        self.cur.size += size
        self.cur.complete = arrival

    def min_period(self, ts_delta):
        if len(self.history) == 60:
            self.history.pop(0)
        m = min([ts_delta] + self.history)
        self.history.append(ts_delta)
        return m

    def filtered(self, sample):
        self.wcount = min(self.wcount + 1, 1001)
        if self.wcount < 8:
            self.window.append(sample)
            if self.wcount == 7:
                w = np.array(self.window, dtype=f64)
                self.amean = f64(w.mean())
                self.avar = f64(w.var(ddof=1))
                self.astd = np.sqrt(self.avar)
                self.acount = 7
            return sample
        self.window = self.window[1:] + [sample]
        if self.wcount < 201:
            self.athr = f64(100)
            self.astd = f64(5)
        else:
            self.athr = max(f64(20) * self.astd, f64(100))
        if abs(sample) < self.athr:
            n = f64(self.acount)
            mean = (sample + self.amean * n) / (n + 1)
            self.avar = ((self.amean - mean) ** 2 * n + self.avar * (n - 1) + (sample - mean) ** 2) / n
            self.amean = mean
            self.astd = np.sqrt(self.avar)
            self.acount += 1
            return sample
        return f64(np.sort(np.array(self.window, dtype=f64))[3])

    def noise(self, value, period, stable):
        if not stable:
            return
        base = f64(0.998) if self.deltas > 300 else f64(0.99)
        beta = np.power(base, period * f64(30) / f64(1000))
        self.avg = beta * self.avg + (1 - beta) * value
        self.var = beta * self.var + (1 - beta) * (self.avg - value) * (self.avg - value)
        if self.var < 1e-7:
            self.var = f64(1e-7)

    def reset(self):
        o = self.opts
        self.slope = f64(o[0])
        self.offset = f64(o[1])
        self.prev_offset = f64(o[1])
        self.E = np.array([[o[2], o[3]], [o[4], o[5]]], dtype=f64)
        self.pn = np.array([o[6], o[7]], dtype=f64)
        self.avg = f64(o[8])
        self.var = f64(o[9])
        self.over_time = f64(-1)
        self.over_count = 0

    def kalman(self, t_delta, ts_delta, cur_size, prev_size):
        period = self.min_period(ts_delta)
        sample = f64(t_delta) - ts_delta
        if self.median:
            sample = self.filtered(sample)
        fs = f64(cur_size) - f64(prev_size)
        scale = period / f64(1000.0 / 30.0) if self.scale else f64(1)
        E = self.E
        E[0, 0] += self.pn[0] * scale
        E[1, 1] += self.pn[1] * scale
        if (self.hyp == 1 and self.offset > self.prev_offset) or (self.hyp == 2 and self.offset < self.prev_offset):
            E[1, 1] += f64(10) * self.pn[1] * scale
        eh0 = E[0, 0] * fs + E[0, 1]
        eh1 = E[1, 0] * fs + E[1, 1]
        residual = sample - self.slope * fs - self.offset
        stable = f64(f32(min(self.deltas, 60)) * abs(f32(self.offset))) < self.threshold
        limit = f64(3) * np.sqrt(self.var)
        self.noise(residual if f64(abs(f32(residual))) < limit else limit, period, stable)
        denom = self.var + fs * eh0 + eh1
        k0 = eh0 / denom
        k1 = eh1 / denom
        e00, e01, e10, e11 = E[0, 0], E[0, 1], E[1, 0], E[1, 1]
        n00 = e00 * (1 - k0 * fs) - k0 * e10
        n01 = e01 * (1 - k0 * fs) - k0 * e11
        n10 = -k1 * fs * e00 + (1 - k1) * e10
        n11 = -k1 * fs * e01 + (1 - k1) * e11
        self.E = np.array([[n00, n01], [n10, n11]], dtype=f64)
        if not (n00 + n11 >= 0 and n00 >= 0 and n00 * n11 - n10 * n01 >= 0):
            self.reset()
            return
        self.slope = self.slope + k0 * residual
        self.prev_offset = self.offset
        self.offset = self.offset + k1 * residual
        self.detect(ts_delta)

    def detect(self, ts_delta):
        if self.deltas < 2:
            return
        t = f64(abs(f32(min(self.deltas, 60) * self.offset)))
        if t > self.threshold:
            if self.offset > 0:
                if self.over_time == -1:
                    self.over_time = ts_delta / 2
                else:
                    self.over_time += ts_delta
                self.over_count += 1
                if self.over_time > 100 and self.over_count >= 2 and self.offset >= self.prev_offset:
                    self.over_time = f64(0)
                    self.over_count = 0
                    self.hyp = 2
            else:
                self.over_time = f64(-1)
                self.over_count = 0
                self.hyp = 1
        else:
            self.over_time = f64(-1)
            self.over_count = 0
            self.hyp = 0


def main():
    defaults = [8.0 / 512.0, 0.0, 100.0, 0.0, 0.0, 0.1, 1e-10, 1e-2, 0.0, 50.0, 25.0]
    det = None
    out = []
    for line in open(sys.argv[1]):
        parts = line.split()
        if not parts:
            continue
        if parts[0] == 'O':
            det = Detector([float(x) for x in parts[1:12]])
            continue
        if det is None:
            det = Detector(defaults)
        if parts[0] == 'F':
            det.median, det.time, det.scale = (p == '1' for p in parts[1:4])
        elif parts[0] == 'R':
            det.region(int(parts[1]))
        elif parts[0] == 'P':
            size, ts_ms, ts, arrival = (int(x) for x in parts[1:5])
            det.update(size, ts_ms, ts, arrival)
            out.append('%d %.17g %.17g %.17g %.17g %d' %
                       (det.hyp, det.offset, det.slope, det.var, det.threshold, det.deltas))
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
