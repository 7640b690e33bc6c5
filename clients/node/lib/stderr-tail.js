'use strict';
// The last `limit` bytes a stream wrote, for diagnosis: kept as chunks and
// trimmed from the front so that memory stays bounded however much is written.

class StderrTail {
  constructor(limit) {
    this.limit = limit;
    this.chunks = [];
    this.size = 0;
  }

  push(chunk) {
    this.chunks.push(chunk);
    this.size += chunk.length;
    while (this.size > this.limit && this.chunks.length > 0) {
      const excess = this.size - this.limit;
      const first = this.chunks[0];
      if (first.length <= excess) {
        this.chunks.shift();
        this.size -= first.length;
      } else {
        this.chunks[0] = first.subarray(excess);
        this.size -= excess;
      }
    }
  }

  // The kept bytes as text (a character cut at the front shows as U+FFFD).
  text() {
    return Buffer.concat(this.chunks).toString('utf8');
  }
}

module.exports = { StderrTail };
