// The page's own storage of OBJECTS.DAT and its history in IndexedDB. Each
// page address has a database of its own ("spritedit /tools/spritedit/"),
// holding one record,
//   'OBJECTS.DAT' -> {version, bytes, history}
// in the object store 'objects' (history is null while there is none).
// version counts the saves, so a tab can tell that another one stored newer
// objects since it loaded. Every request is one transaction whose complete,
// error and abort all settle it, with a timeout for a browser that never
// answers; nothing here ever blocks the editor.
'use strict';

const objectstore = (() => {
  const storename = 'objects';
  const key = 'OBJECTS.DAT';
  const timeoutms = 5000;

  // The page's path, without a trailing index.html, names its database.
  function databasename(path = location.pathname) {
    return `spritedit ${path.replace(/index\.html$/, '')}`;
  }

  // A failure with the reason the page shows; conflict marks newer objects
  // stored by another tab.
  function failure(reason, conflict = false) {
    const error = new Error(reason);
    error.conflict = conflict;
    return error;
  }

  function reasonof(error, otherwise) {
    return error?.message || error?.name || otherwise;
  }

  // onclosed(reason) hears of a connection the browser or another page closed.
  function create(onclosed) {
    let database = null;
    let version = 0; // of the record this tab loaded or stored last

    function open() {
      if (database)
        return Promise.resolve(database);
      return new Promise((resolve, reject) => {
        let opening;
        try {
          opening = indexedDB.open(databasename(), 1);
        } catch (error) {
          reject(failure(reasonof(error, 'storage is blocked')));
          return;
        }
        const timer = setTimeout(() => reject(failure('storage did not open in 5 s')), timeoutms);
        opening.onupgradeneeded = () => opening.result.createObjectStore(storename);
        opening.onblocked = () => {
          clearTimeout(timer);
          reject(failure('storage is held by an older copy of this page'));
        };
        opening.onerror = () => {
          clearTimeout(timer);
          reject(failure(reasonof(opening.error, 'storage cannot be opened')));
        };
        opening.onsuccess = () => {
          clearTimeout(timer);
          database = opening.result;
          database.onclose = () => {
            database = null;
            onclosed('the browser closed the storage (site data cleared?)');
          };
          database.onversionchange = () => {
            database.close();
            database = null;
            onclosed('another page is changing the storage');
          };
          resolve(database);
        };
      });
    }

    // Runs work(store, settle) in one transaction; resolves with the value
    // given to settle once the transaction completes. work may throw a
    // failure to abort it.
    async function transact(mode, work) {
      const db = await open();
      return new Promise((resolve, reject) => {
        let result, refused = null, transaction;
        try {
          transaction = db.transaction(storename, mode);
        } catch (error) {
          database = null; // closed under us; the next request opens again
          reject(failure(reasonof(error, 'storage is closed')));
          return;
        }
        const timer = setTimeout(() => {
          refused = failure('storage did not answer in 5 s');
          transaction.abort();
        }, timeoutms);
        const settle = (value) => { result = value; };
        transaction.oncomplete = () => {
          clearTimeout(timer);
          resolve(result);
        };
        transaction.onabort = () => {
          clearTimeout(timer);
          reject(refused ?? failure(reasonof(transaction.error, 'storage refused the save')));
        };
        // A request's error aborts the transaction, and abort tells.
        transaction.onerror = () => {};
        try {
          work(transaction.objectStore(storename), settle, (error) => {
            refused = error;
            transaction.abort();
          });
        } catch (error) {
          refused = failure(reasonof(error, 'storage refused the request'));
          transaction.abort();
        }
      });
    }

    function readrecord(store, done) {
      const reading = store.get(key);
      reading.onsuccess = () => done(reading.result);
    }

    // The stored files, {objects, history} (null when there are none), whose
    // version the tab now holds.
    async function load() {
      const record = await transact('readonly', (store, settle) =>
        readrecord(store, settle));
      version = record?.version ?? 0;
      return record && {objects: new Uint8Array(record.bytes),
                        history: record.history && new Uint8Array(record.history)};
    }

    function same(stored, bytes) {
      const back = stored && new Uint8Array(stored);
      return bytes ? back != null && back.length === bytes.length &&
                     back.every((value, i) => value === bytes[i])
                   : back == null;
    }

    // Stores files over the version this tab holds, then reads them back.
    async function save(files) {
      const next = version + 1;
      await transact('readwrite', (store, settle, refuse) => readrecord(store, (record) => {
        if (record && record.version !== version) {
          refuse(failure('another tab stored newer objects', true));
          return;
        }
        store.put({version: next, bytes: files.objects.slice().buffer,
                   history: files.history ? files.history.slice().buffer : null}, key);
        settle();
      }));
      version = next;
      const stored = await transact('readonly', (store, settle) => readrecord(store, settle));
      if (stored?.version !== next || !same(stored.bytes, files.objects) ||
          !same(stored.history, files.history))
        throw failure('the stored objects read back differently');
    }

    return {load, save};
  }

  return {create, databasename};
})();
