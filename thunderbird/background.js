// Tavrilo inside Thunderbird: this background page connects to tavrilo-bridge (the add-in) over native
// messaging, shows the add-in's commands under the "Tavrilo" toolbar button and the Tools menu, and does the
// folder, message and address-book work the bridge asks for. Everything the add-in decides happens in the
// bridge; this page only carries it out.

"use strict";

const BRIDGE = "tavrilo_bridge";
let port = null;
let reconnected = false;
let chunks = new Map();
let menuWork = Promise.resolve();

// ------------------------------------------------------------------------------------------- the port

function connect() {
  port = messenger.runtime.connectNative(BRIDGE);
  port.onMessage.addListener(onPortMessage);
  port.onDisconnect.addListener(() => {
    const error = messenger.runtime.lastError || port.error;
    console.warn("Tavrilo: the bridge went away", error && error.message);
    port = null;
    clearMenus();
    // A bridge that died is started once more; a second loss leaves Tavrilo off until Thunderbird restarts.
    if (!reconnected) {
      reconnected = true;
      connect();
readAllBooks().catch(() => {});
    }
  });
  post({ op: "hello", version: messenger.runtime.getManifest().version });
}

function post(message) {
  if (port) {
    port.postMessage(message);
  }
}

function onPortMessage(message) {
  // A message over native messaging's 1 MB limit arrives in chunks whose data joined is its JSON.
  if (message && typeof message.chunk === "string") {
    const parts = chunks.get(message.chunk) || [];
    parts[message.part] = message.data;
    chunks.set(message.chunk, parts);
    if (parts.filter((p) => p !== undefined).length === message.parts) {
      chunks.delete(message.chunk);
      onPortMessage(JSON.parse(parts.join("")));
    }
    return;
  }
  if (!message || typeof message.op !== "string") {
    return;
  }
  if (message.op === "error") {
    console.warn("Tavrilo: the bridge refused a message:", message.error);
    return;
  }
  const handler = OPS[message.op];
  if (!handler) {
    if (message.id !== undefined) {
      post({ reply: message.id, error: "unknown operation: " + message.op });
    }
    return;
  }
  Promise.resolve()
    .then(() => handler(message))
    .then(
      (result) => {
        if (message.id !== undefined) {
          post({ reply: message.id, result: result === undefined ? null : result });
        }
      },
      (error) => {
        if (message.id !== undefined) {
          post({ reply: message.id, error: String((error && error.message) || error) });
        }
      }
    );
}

// ------------------------------------------------------------------------------------------ the ops

async function chosenAccount() {
  const accounts = await messenger.accounts.list(false);
  const { accountId } = await messenger.storage.local.get("accountId");
  const chosen = accounts.find((a) => a.id === accountId) || accounts.find((a) => a.type === "none");
  if (!chosen) {
    throw new Error("Thunderbird has no Local Folders account");
  }
  return chosen;
}

function folderEntry(folder) {
  return { id: folder.id, name: folder.name, path: folder.path, specialUse: folder.specialUse || [] };
}

function messageIdOf(raw) {
  const match = /^Message-ID:[ \t]*<([^>\r\n]*)>/im.exec(raw.split(/\r?\n\r?\n/, 1)[0]);
  return match ? match[1] : null;
}

async function findByMessageId(folderId, headerMessageId) {
  let page = await messenger.messages.query({ folderId, headerMessageId });
  for (;;) {
    if (page.messages.length > 0) {
      return page.messages[0];
    }
    if (!page.id) {
      return null;
    }
    page = await messenger.messages.continueList(page.id);
  }
}

const OPS = {
  async account() {
    const account = await chosenAccount();
    return { id: account.id, name: account.name, rootId: account.rootFolder.id };
  },

  async "folders.list"({ folderId }) {
    const folders = await messenger.folders.getSubFolders(folderId, false);
    return folders.map(folderEntry);
  },

  async "folders.create"({ parentId, name }) {
    await messenger.folders.create(parentId, name);
    // While Thunderbird is still making an account's own folders, create() may answer with another folder
    // than the one it made: the new folder is looked up again by its name under the parent.
    for (let attempt = 0; attempt < 50; attempt++) {
      const found = (await messenger.folders.getSubFolders(parentId, false)).find((f) => f.name === name);
      if (found) {
        return folderEntry(found);
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error("the folder " + name + " was not made");
  },

  async "messages.list"({ folderId }) {
    const list = [];
    let page = await messenger.messages.list(folderId);
    for (;;) {
      for (const m of page.messages) {
        list.push({ id: m.id, subject: m.subject, messageId: m.headerMessageId });
      }
      if (!page.id) {
        return list;
      }
      page = await messenger.messages.continueList(page.id);
    }
  },

  async "messages.raw"({ messageId }) {
    // The bytes as base64: a message need not be UTF-8.
    const binary = await messenger.messages.getRaw(messageId);
    return btoa(binary);
  },

  async "messages.import"({ folderId, raw }) {
    const file = new File([raw], "tavrilo.eml", { type: "message/rfc822" });
    try {
      const header = await messenger.messages.import(file, folderId, {});
      return { id: header.id, messageId: header.headerMessageId, duplicate: false };
    } catch (error) {
      // Thunderbird refuses a message whose Message-ID the folder holds already.
      const key = messageIdOf(raw);
      const existing = key ? await findByMessageId(folderId, key) : null;
      if (existing) {
        return { id: existing.id, messageId: existing.headerMessageId, duplicate: true };
      }
      throw error;
    }
  },

  async "messages.move"({ messageId, folderId }) {
    const header = await messenger.messages.get(messageId);
    await messenger.messages.move([messageId], folderId);
    const moved = await findByMessageId(folderId, header.headerMessageId);
    return { id: moved ? moved.id : 0 };
  },

  async "books.list"() {
    const books = await messenger.addressBooks.list(false);
    return books.filter((b) => !b.remote).map((b) => ({ id: b.id, name: b.name }));
  },

  "contacts.list"({ bookId }) {
    return bookCards(bookId);
  },

  async notify({ title, text }) {
    await messenger.notifications.create({
      type: "basic",
      title: String(title),
      message: String(text),
      iconUrl: "tavrilo.svg",
    });
    return true;
  },

  "menu.set"({ menu }) {
    menuWork = menuWork.then(() => showMenu(menu)).catch((e) => console.warn("Tavrilo: menu", e));
  },
};

// ------------------------------------------------------------------------------- the address books

// Listing a large address book takes Thunderbird seconds (10,000 contacts: about 4 s), far too long for the
// recipient picker: each book's vCards are read once, ahead of the first picker, and read again shortly after
// Thunderbird reports a change in the book.
const contactsApi = () => messenger.contacts || messenger.addressBooks.contacts;
const bookCache = new Map();
const bookReloads = new Map();

function readBook(bookId) {
  const cards = contactsApi()
    .list(bookId)
    .then((contacts) => contacts.map((c) => c.vCard || (c.properties && c.properties.vCard) || "").filter((v) => v));
  bookCache.set(bookId, cards);
  cards.catch(() => bookCache.delete(bookId));
  return cards;
}

function bookCards(bookId) {
  return bookCache.get(bookId) || readBook(bookId);
}

function bookChanged(bookId) {
  if (!bookId) {
    bookCache.clear();
    return;
  }
  clearTimeout(bookReloads.get(bookId));
  bookCache.delete(bookId);
  bookReloads.set(bookId, setTimeout(() => readBook(bookId), 1000));
}

async function readAllBooks() {
  for (const book of await messenger.addressBooks.list(false)) {
    if (!book.remote) {
      await bookCards(book.id).catch(() => {});
    }
  }
}

contactsApi().onCreated.addListener((node) => bookChanged(node.parentId));
contactsApi().onUpdated.addListener((node) => bookChanged(node.parentId));
contactsApi().onDeleted.addListener((parentId) => bookChanged(parentId));
messenger.addressBooks.onDeleted.addListener((id) => bookCache.delete(id));

// ------------------------------------------------------------------------------------------ the menus

async function clearMenus() {
  menuWork = menuWork.then(() => messenger.menus.removeAll()).catch(() => {});
}

async function addEntries(entries, contexts, parentId, prefix) {
  let first = true;
  for (const entry of entries) {
    if (entry.group && !first) {
      await messenger.menus.create({ type: "separator", contexts, ...(parentId ? { parentId } : {}) });
    }
    first = false;
    const id = prefix + entry.id;
    await messenger.menus.create({
      id,
      title: entry.caption.replace(/&/g, "&&"),
      enabled: entry.enabled,
      contexts,
      ...(parentId ? { parentId } : {}),
    });
    if (Array.isArray(entry.children)) {
      await addEntries(entry.children, contexts, id, prefix);
    }
  }
}

async function showMenu(menu) {
  itemCommands = (menu && menu.itemCommands) || [];
  await messenger.menus.removeAll();
  const entries = (menu && menu.entries) || [];
  await addEntries(entries, ["browser_action_menu"], null, "b:");
  if (entries.length > 0) {
    await messenger.menus.create({ id: "tools", title: menu.title || "Tavrilo", contexts: ["tools_menu"] });
    await addEntries(entries, ["tools_menu"], "tools", "t:");
  }
}

messenger.menus.onClicked.addListener((info) => {
  const match = /^[bt]:(\d+)$/.exec(String(info.menuItemId));
  if (match) {
    post({ op: "click", control: Number(match[1]) });
  }
});

// ------------------------------------------------------------- commands on the displayed message

// The add-in's commands on a message (its "SMS ile yanıtla"): the message display button shows the first,
// on the messages of the SMS Inbox folder, and runs it with the displayed message as the selection.
const SMS_INBOX = "SMS Inbox";
let itemCommands = [];

function isSmsInboxMessage(message) {
  return !!(message && message.folder && message.folder.name === SMS_INBOX);
}

async function showItemCommand(tabId, message) {
  if (itemCommands.length > 0 && isSmsInboxMessage(message)) {
    const label = itemCommands[0].caption;
    await messenger.messageDisplayAction.setTitle({ title: label, tabId });
    await messenger.messageDisplayAction.setLabel({ label, tabId });
    await messenger.messageDisplayAction.enable(tabId);
  } else {
    await messenger.messageDisplayAction.disable(tabId);
  }
}

messenger.messageDisplay.onMessageDisplayed.addListener((tab, message) => {
  showItemCommand(tab.id, message).catch(() => {});
});

messenger.messageDisplayAction.onClicked.addListener(async (tab) => {
  const message = await messenger.messageDisplay.getDisplayedMessage(tab.id);
  if (itemCommands.length > 0 && isSmsInboxMessage(message)) {
    post({ op: "itemCommand", control: itemCommands[0].id, messageId: message.id, subject: message.subject });
  }
});

connect();
readAllBooks().catch(() => {});
