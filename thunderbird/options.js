"use strict";

// The account whose folders hold the SMS folders: Local Folders unless the user picks another (whose
// server then also receives the SMS items).
(async () => {
  const select = document.getElementById("account");
  const accounts = await messenger.accounts.list(false);
  const { accountId } = await messenger.storage.local.get("accountId");
  for (const account of accounts) {
    const option = document.createElement("option");
    option.value = account.id;
    option.textContent = account.name;
    option.selected = account.id === accountId || (!accountId && account.type === "none");
    select.appendChild(option);
  }
  select.addEventListener("change", () => messenger.storage.local.set({ accountId: select.value }));
})();
