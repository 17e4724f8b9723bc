// One tab edits a page's objects at a time. The editing tab holds a Web Lock
// named for the page's store; a tab that finds it taken shows the objects
// read-only. "Edit here" asks the holder over a BroadcastChannel to store its
// edits and let go, then waits for the lock; the editing tab tells the
// others there each time it stored.
'use strict';

const onetab = (() => {
  // hooks.letgo() resolves once this tab's edits are stored and it shows the
  // objects read-only; hooks.stored() hears that another tab stored.
  function create(name, hooks) {
    const locks = navigator.locks;
    const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(name) : null;
    let release = null; // lets go of the lock

    function hold(lock) {
      if (!lock)
        return null;
      return new Promise((resolve) => { release = resolve; });
    }

    // Resolves to whether this tab now edits; where there are no Web Locks
    // (or they are refused, as storage is) every tab does.
    function claim() {
      if (!locks)
        return Promise.resolve(true);
      return new Promise((resolve) => {
        locks.request(name, {ifAvailable: true}, (lock) => {
          resolve(lock != null);
          return hold(lock);
        }).catch(() => resolve(true));
      });
    }

    // Asks the editing tab to let go; resolves once this tab holds the lock.
    function takeover() {
      return new Promise((resolve) => {
        locks.request(name, (lock) => {
          resolve();
          return hold(lock);
        });
        channel?.postMessage('let go');
      });
    }

    // Tells the other tabs that this one stored its objects.
    function announce() {
      channel?.postMessage('stored');
    }

    if (channel)
      channel.onmessage = async (event) => {
        if (event.data === 'stored')
          hooks.stored();
        if (event.data !== 'let go' || !release)
          return;
        await hooks.letgo();
        const letgo = release;
        release = null;
        letgo();
      };

    return {claim, takeover, announce};
  }

  return {create};
})();
