// The page's audio worklet: plays the show's stream (16-bit stereo frames at the card's rate, as
// the worker hands them over, in an AudioContext made at that rate) and is the show's clock: it
// reports how many of the stream's frames it has played, to the worker (which lets the show run a
// lead ahead of that) and to the page (which shows the picture whose time has been heard). A
// frame the worker has not yet handed over when it is due is an underrun: silence is played in its
// place, and the stream goes on later, from where it stopped. While paused it plays silence and
// keeps its place (reported once as the pause begins). A step while paused moves its place on to
// a refresh's frame without playing the frames between: they are dropped, and count as played.
//
// From the page (node.port): {type: 'worker-port', port}, {type: 'pause', paused},
// {type: 'step', epoch, frames} (the place to step to). From the
// worker: {type: 'stream', epoch}, {type: 'audio', epoch, samples}, {type: 'end', epoch}. With
// processorOptions.test it also reports an FNV-1a hash of the samples played.
'use strict';

// The worker hears of the frames played often (it keeps the show a lead ahead), the page seldom:
// it carries the count on by the context's own clock in between.
const kWorkerReportFrames = 512;
const kPageReportFrames = 4096;

class QuorvintAudio extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.test = Boolean(options.processorOptions && options.processorOptions.test);
    this.worker = null;
    this.paused = false;
    this.Reset(0);
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'worker-port') {
        this.worker = message.port;
        this.worker.onmessage = (e) => this.FromWorker(e.data);
      } else if (message.type === 'pause') {
        this.paused = message.paused;
        if (this.paused) this.Report();  // where it holds
      } else if (message.type === 'step') {
        if (message.epoch === this.epoch && this.paused && message.frames > this.played) {
          this.skip += message.frames - this.played;
          this.played = message.frames;
          this.Skip();
          this.Report();
        }
      }
    };
  }

  Reset(epoch) {
    this.epoch = epoch;
    this.chunks = [];
    this.offset = 0;  // frames of chunks[0] already played
    this.played = 0;
    this.skip = 0;  // frames stepped over that have still to come from the worker
    this.ended = false;
    this.underruns = 0;
    this.sinceReport = 0;
    this.sincePageReport = 0;
    this.hash = 0x811c9dc5;
  }

  FromWorker(message) {
    if (message.type === 'stream') {
      this.Reset(message.epoch);
      this.Report();
    } else if (message.epoch === this.epoch) {
      if (message.type === 'audio') {
        this.chunks.push(message.samples);
        this.Skip();
      }
      if (message.type === 'end') this.ended = true;
    }
  }

  // Drops the frames stepped over, as far as they have come.
  Skip() {
    while (this.skip > 0 && this.chunks.length) {
      const frames = Math.min(this.skip, this.chunks[0].length / 2 - this.offset);
      this.offset += frames;
      this.skip -= frames;
      if (2 * this.offset === this.chunks[0].length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
  }

  Report(toPage = true) {
    const played = {type: 'played', epoch: this.epoch, frames: this.played};
    if (this.worker) this.worker.postMessage(played);
    if (!toPage) return;
    // With the context's frame at which the stream's frame `played` is due out.
    this.port.postMessage(Object.assign(played, {at: currentFrame + 128, underruns: this.underruns,
                                                 hash: this.test ? this.hash >>> 0 : undefined}));
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    const count = left.length;
    let i = 0;
    while (!this.paused && i < count && this.chunks.length) {
      const samples = this.chunks[0];
      const frames = Math.min(count - i, samples.length / 2 - this.offset);
      for (let k = 0; k < frames; ++k, ++i) {
        const l = samples[2 * (this.offset + k)], r = samples[2 * (this.offset + k) + 1];
        left[i] = l / 32768;
        right[i] = r / 32768;
        if (this.test) {
          for (const byte of [l & 0xFF, (l >> 8) & 0xFF, r & 0xFF, (r >> 8) & 0xFF]) {
            this.hash = Math.imul(this.hash ^ byte, 0x01000193);
          }
        }
      }
      this.offset += frames;
      if (2 * this.offset === samples.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    left.fill(0, i);
    if (right !== left) right.fill(0, i);
    // Short of frames once the stream has begun and before its end: an underrun.
    const short = !this.paused && i < count && !this.ended && this.played > 0;
    if (short) ++this.underruns;
    const first = this.played === 0 && i > 0;
    this.played += i;
    this.sinceReport += i;
    this.sincePageReport += i;
    // The page hears at once of a run's first frames and of a shortfall.
    const toPage = first || short || this.sincePageReport >= kPageReportFrames;
    if (toPage || this.sinceReport >= kWorkerReportFrames) {
      this.sinceReport = 0;
      if (toPage) this.sincePageReport = 0;
      this.Report(toPage);
    }
    return true;
  }
}

registerProcessor('quorvint-audio', QuorvintAudio);
